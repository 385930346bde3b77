#pragma once

namespace hx::ipc {
class Registry;
}

namespace hx::encryption {

// encrypt_file, decrypt_file, get_encrypted_files, remove_encrypted_file,
// export_encryption_keys, import_encryption_keys
void register_encryption_commands(ipc::Registry& registry);

}  // namespace hx::encryption
