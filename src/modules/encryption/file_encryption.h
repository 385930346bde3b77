#pragma once
// Encrypting one file into a container beside it, and decrypting a container back into a plain
// file, each recorded in the registry of encrypted files.

#include <expected>
#include <string>

#include "modules/encryption/encryption_records.h"

namespace hx::encryption {

// The container's path: the file's path with ".enc" appended.
std::string container_path_for(const std::string& file_path);
// The plain file's path: the container's path less a final ".enc", else with ".decrypted".
std::string decrypted_path_for(const std::string& container_path);
// The file's name as shown in the registry; the whole path when it ends in no file name.
std::string original_name_of(const std::string& file_path);

// The container goes to a new file that replaces the one at the container's path only when it
// is complete; on a failure nothing at that path changes. Its entry replaces every entry of the
// container it replaced. The password is wiped afterwards.
[[nodiscard]] std::expected<EncryptResult, std::string> encrypt_file(const std::string& file_path,
                                                                     std::string password);

// The plain file replaces the one at the output path only once the container's tag has
// verified; on a failure nothing at that path changes. The password is wiped afterwards.
[[nodiscard]] std::expected<DecryptResult, std::string> decrypt_file(const std::string& file_path,
                                                                     std::string password);

}  // namespace hx::encryption
