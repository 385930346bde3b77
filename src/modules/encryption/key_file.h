#pragma once
// Key files: a 256-bit key drawn for the export alone, wrapped with AES-256-GCM under a key
// derived from the export password. Importing one tells whether file and password belong
// together; neither keeps anything, and no file's encryption uses the key.

#include <expected>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "modules/encryption/aes_gcm.h"
#include "modules/encryption/encryption_records.h"
#include "platform/standard_streams.h"

namespace hx::encryption {

// Writes a new key file at `file_path` (atomically, always owner-only) and answers what
// it holds, with the line "Exported encryption key <id> to <path>" on `out`. The password is
// wiped afterwards.
[[nodiscard]] std::expected<KeyExport, std::string> export_encryption_keys(
    const std::string& file_path, std::string password,
    std::ostream& out = platform::standard_output());

// Unwraps the key of the key file at `file_path` with the password, and discards it. Answers the
// file's key id, with the line "Imported encryption key <id> from <path>" on `out`. The password
// is wiped afterwards.
[[nodiscard]] std::expected<KeyImportResult, std::string> import_encryption_keys(
    const std::string& file_path, std::string password,
    std::ostream& out = platform::standard_output());

// The wrapping key from a key file's salt.
using WrappingKeyFromSalt =
    std::function<std::expected<Key, std::string>(std::span<const unsigned char>)>;

// Reads a key file's text and unwraps its key with `wrapping_key`: the file's key id, or the
// failure text of the import.
[[nodiscard]] std::expected<std::string, std::string> open_key_file(
    std::string_view text, const WrappingKeyFromSalt& wrapping_key);

}  // namespace hx::encryption
