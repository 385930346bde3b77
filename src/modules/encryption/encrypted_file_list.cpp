/*
 * Lists the recorded containers that still exist and removes entries by id. Listing filters a copy
 * of the registry in memory. Removal runs as one change under the registry's locks, so a failure
 * text from deleting the container also cancels the registry write.
 */
#include "modules/encryption/encrypted_file_list.h"

#include <algorithm>

#include "modules/encryption/container_stream.h"
#include "modules/encryption/encrypted_files_registry.h"
#include "platform/file_delete.h"
#include "platform/file_read.h"

namespace hx::encryption {
namespace {

std::expected<void, std::string> delete_container(const std::string& path) {
  const auto deleted = platform::delete_file_with_head(path, kMagic);
  switch (deleted.outcome) {
    case platform::DeleteOutcome::Deleted:
    case platform::DeleteOutcome::Missing:
      return {};
    case platform::DeleteOutcome::NotRegular:
      return std::unexpected("Failed to delete encrypted file: not a regular file");
    case platform::DeleteOutcome::HeadDiffers:
      return std::unexpected("Failed to delete encrypted file: not a Halvorix encrypted file");
    case platform::DeleteOutcome::Failed:
      break;
  }
  return std::unexpected("Failed to delete encrypted file: " + deleted.reason);
}

}  // namespace

std::vector<EncryptedFile> get_encrypted_files() {
  // Takes no lock: the registry file is replaced atomically, so a concurrent change shows either
  // wholly or not at all.
  std::vector<EncryptedFile> files = load_encrypted_files();
  std::erase_if(
      files, [](const EncryptedFile& file) { return !platform::path_exists(file.encrypted_path); });
  return files;
}

std::expected<void, std::string> remove_encrypted_file(const std::string& file_id,
                                                       bool delete_file) {
  return change_encrypted_files(
      [&](std::vector<EncryptedFile>& files) -> std::expected<void, std::string> {
        const auto entry = std::ranges::find(files, file_id, &EncryptedFile::id);
        if (entry == files.end()) return std::unexpected("File not found in records");
        if (delete_file) {
          // Comes before the entries are erased, as it needs the path in `entry`. When the
          // registry's folder is missing, change_encrypted_files first tries the change on an
          // empty list; the search above fails there, so nothing is deleted.
          if (auto deleted = delete_container(entry->encrypted_path); !deleted) return deleted;
        }
        std::erase_if(files, [&](const EncryptedFile& file) { return file.id == file_id; });
        return {};
      });
}

}  // namespace hx::encryption
