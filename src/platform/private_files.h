#pragma once
// Folders and files that hold the user's records (the database, quarantined files) belong to
// the user alone.

#include <filesystem>
#include <optional>
#include <string>

namespace hx::platform {

// Creates the folder and any missing parents as owner-only (0700), and makes an existing final
// folder owner-only; answers the system's reason on failure.
std::optional<std::string> make_private_folder(const std::filesystem::path& folder);

// Creates the file empty and owner-only (0600) when it is missing, and makes an existing one
// owner-only; a link there is refused. Answers the system's reason on failure.
std::optional<std::string> make_private_file(const std::filesystem::path& file);

}  // namespace hx::platform
