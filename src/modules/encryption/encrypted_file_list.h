#pragma once
// The registry as the encryption page sees it: the entries whose containers are there, and the
// removal of one entry with or without its container.

#include <expected>
#include <string>
#include <vector>

#include "modules/encryption/encryption_records.h"

namespace hx::encryption {

// The recorded entries whose container path names something, in file order. Never fails and
// never writes: the entries of a container that is gone stay recorded for when it comes back.
std::vector<EncryptedFile> get_encrypted_files();

// Removes every entry with the id. With `delete_file`, the first one's container is deleted
// first, but only when its path, not followed if it is a link, names a regular file that begins
// like a container; anything else there is left alone, the registry unchanged, and the failure
// is "Failed to delete encrypted file: " and the reason. A container that is gone already is no
// failure.
[[nodiscard]] std::expected<void, std::string> remove_encrypted_file(const std::string& file_id,
                                                                     bool delete_file);

}  // namespace hx::encryption
