#pragma once
// The registry of encrypted files: one JSON file per user, read whole and written whole. Every
// change is one read, change and write with no other change in between, whether it comes from
// another thread of this process or from another process.

#include <expected>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/encryption/encryption_records.h"
#include "platform/standard_streams.h"

namespace hx::encryption {

// "HalvorixSuite" in the application-data folder that the database's folder is in.
std::filesystem::path metadata_dir();
// "encrypted_files.json" in metadata_dir().
std::filesystem::path metadata_file_path();

// The entries of a registry file's text, or nothing when any part of it is not as written: not
// JSON, trailing text, a missing or repeated "files" key, an entry that lacks a field or has one
// of the wrong type. Keys it does not know are ignored.
[[nodiscard]] std::optional<std::vector<EncryptedFile>> parse_encrypted_files(
    std::string_view text);
// Two-space indentation, fields in order, "last_accessed": null for none.
std::string serialize_encrypted_files(const std::vector<EncryptedFile>& files);

// The recorded entries; a missing, unreadable or damaged file reads as none. Never writes.
std::vector<EncryptedFile> load_encrypted_files();

// The change that one command makes to the list; a failure text leaves the file as it was.
using RegistryChange = std::function<std::expected<void, std::string>(std::vector<EncryptedFile>&)>;

// Reads the registry, applies `change` and writes the result, owner-only and atomically. A
// damaged file is not overwritten: it is first moved aside beside it, under a name that replaces
// nothing, with one line on `notes`. Failures: the change's text, or "Failed to create metadata
// directory: ", "Failed to serialize metadata: ", "Failed to write metadata: " and the reason.
[[nodiscard]] std::expected<void, std::string> change_encrypted_files(
    const RegistryChange& change, std::ostream& notes = platform::standard_error());

}  // namespace hx::encryption
