#pragma once
// Folders and files that hold the user's records (the database, quarantined files) belong to
// the user alone.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace hx::platform {

// Creates the folder and any missing parents as owner-only (0700), and makes an existing final
// folder owner-only; answers the system's reason on failure.
[[nodiscard]] std::expected<void, std::string> make_private_folder(
    const std::filesystem::path& folder);

// Creates the file empty and owner-only (0600) when it is missing, and makes an existing one
// owner-only; a link there is refused. Answers the system's reason on failure.
[[nodiscard]] std::expected<void, std::string> make_private_file(const std::filesystem::path& file);

// As make_private_folder, for a folder in a place that others may write to (the temporary
// folder): an existing folder must be a real folder, not a link, and belong to this user before
// it is made owner-only.
[[nodiscard]] std::expected<void, std::string> make_own_private_folder(
    const std::filesystem::path& folder);

// Puts a new owner-only file `name` holding `bytes` into `folder`, which must be a real folder of
// this user: an earlier file or link of that name is removed first, and the new one is created
// exclusively, never through a link. A failed write removes the file again.
[[nodiscard]] std::expected<void, std::string> write_new_private_file(
    const std::filesystem::path& folder, const std::string& name, std::string_view bytes);

// Removes what lies at `folder` when it belongs to this user: a folder with everything in it, or
// a link (itself, never what it points to). What another user put there is left alone.
void remove_own_folder(const std::filesystem::path& folder);

}  // namespace hx::platform
