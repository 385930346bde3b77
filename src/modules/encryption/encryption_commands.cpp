/*
 * Binds the six encryption commands to the functions that carry them out. Each handler takes its
 * arguments in the order of the names listed with it and returns the function's result unchanged,
 * so the error texts are those of the functions called.
 */
#include "modules/encryption/encryption_commands.h"

#include <string>
#include <utility>

#include "ipc/bounded.h"
#include "ipc/registry.h"
#include "modules/encryption/encrypted_file_list.h"
#include "modules/encryption/file_encryption.h"
#include "modules/encryption/key_file.h"

namespace hx::encryption {

// An encrypted file's path is kept in the registry, so the readers of both paths bound them.
void register_encryption_commands(ipc::Registry& registry) {
  using ipc::Mode;
  using std::string;
  using Path = ipc::Bounded<string, 4096>;
  registry.add("encrypt_file", Mode::Sync, {"filePath", "password"},
               [](Path path, string password) { return encrypt_file(path, std::move(password)); });
  registry.add("decrypt_file", Mode::Sync, {"filePath", "password"},
               [](Path path, string password) { return decrypt_file(path, std::move(password)); });
  // Registered directly: it takes no arguments and returns a plain list, with no error case.
  registry.add("get_encrypted_files", Mode::Sync, {}, &get_encrypted_files);
  registry.add("remove_encrypted_file", Mode::Sync, {"fileId", "deleteFile"},
               [](string id, bool delete_file) { return remove_encrypted_file(id, delete_file); });
  // The key file's path is not kept in the registry, so it is a plain string without the 4096
  // limit.
  registry.add("export_encryption_keys", Mode::Sync, {"filePath", "exportPassword"},
               [](string path, string password) {
                 return export_encryption_keys(path, std::move(password));
               });
  registry.add("import_encryption_keys", Mode::Sync, {"filePath", "importPassword"},
               [](string path, string password) {
                 return import_encryption_keys(path, std::move(password));
               });
}

}  // namespace hx::encryption
