/*
 * Opens a folder once and takes both its identity and its entries from that one stream, so they
 * describe the same folder even if the path is changed in between. The object owns the stream from
 * open until entries has read it and closed it, while the device and inode pair in id_ outlives
 * the stream.
 */
#include "platform/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/error_text.h"
#include "platform/linux/walkable_folder.h"

namespace hx::platform {
namespace {

bool is_dot_or_dot_dot(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// d_type spares a stat for most entries; links and file systems that do not fill it need one.
bool entry_is_folder(int folder_fd, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat target {};
  // Flags of 0 follow the link, so a link to a folder counts as a folder; a broken link makes
  // fstatat fail and counts as none.
  return ::fstatat(folder_fd, entry.d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
}

}  // namespace

std::expected<OpenFolder, std::string> OpenFolder::open(const std::filesystem::path& folder) {
  auto stream =
      linux_files::open_walkable_folder(AT_FDCWD, folder.c_str(), linux_files::LinkRule::Follow);
  if (!stream) return std::unexpected(std::move(stream.error().reason));
  struct stat info {};
  if (::fstat(::dirfd(*stream), &info) != 0) {
    // Saved first, since closedir may change errno.
    const int error = errno;
    ::closedir(*stream);
    return std::unexpected(system_reason(error));
  }
  return OpenFolder(
      *stream, {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)});
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)), id_(other.id_) {}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  if (this != &other) {
    if (stream_ != nullptr) ::closedir(static_cast<DIR*>(stream_));
    stream_ = std::exchange(other.stream_, nullptr);
    id_ = other.id_;
  }
  return *this;
}

OpenFolder::~OpenFolder() {
  if (stream_ != nullptr) ::closedir(static_cast<DIR*>(stream_));
}

std::vector<FolderEntry> OpenFolder::entries() {
  std::vector<FolderEntry> out;
  // The stream can be read once: a second call, or one on a moved-from object, gives an empty
  // list.
  if (stream_ == nullptr) return out;
  DIR* stream = static_cast<DIR*>(stream_);
  int fd = ::dirfd(stream);
  while (const dirent* entry = ::readdir(stream)) {
    if (is_dot_or_dot_dot(entry->d_name)) continue;
    out.push_back({entry->d_name, entry_is_folder(fd, *entry)});
  }
  // Holding the folder open no longer helps, and a deep walk should not pile up descriptors.
  ::closedir(stream);
  // Null keeps the destructor and a later assignment from closing the stream a second time.
  stream_ = nullptr;
  return out;
}

}  // namespace hx::platform
