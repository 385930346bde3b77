#include "platform/file_delete.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/linux/descriptor.h"

namespace hx::platform {
namespace {

DeleteResult failed(int error) {
  return {DeleteOutcome::Failed, std::strerror(error)};
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool begins_with(int fd, std::string_view head) {
  std::string bytes(head.size(), '\0');
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t got =
        ::pread(fd, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    have += static_cast<std::size_t>(got);
  }
  return bytes == head;
}

}  // namespace

DeleteResult delete_file_with_head(const std::filesystem::path& file, std::string_view head) {
  // What cannot be looked at (a NUL in the name, a missing or closed folder on the way) names
  // nothing that could be deleted.
  struct stat named {};
  if (file.native().find('\0') != std::string::npos || ::lstat(file.c_str(), &named) != 0)
    return {DeleteOutcome::Missing, {}};
  if (!S_ISREG(named.st_mode)) return {DeleteOutcome::NotRegular, {}};
  // Held open while it is checked, so the bytes read are those of the file found above.
  linux_files::Descriptor fd(
      ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat opened {};
  if (!fd.valid())
    return errno == ELOOP ? DeleteResult{DeleteOutcome::NotRegular, {}} : failed(errno);
  if (::fstat(fd.get(), &opened) != 0) return failed(errno);
  if (!S_ISREG(opened.st_mode) || !same_file(named, opened)) return {DeleteOutcome::NotRegular, {}};
  if (!begins_with(fd.get(), head)) return {DeleteOutcome::HeadDiffers, {}};
  // The name may have been given to another file since it was opened.
  struct stat again {};
  if (::lstat(file.c_str(), &again) != 0 || !S_ISREG(again.st_mode) || !same_file(again, opened))
    return {DeleteOutcome::NotRegular, {}};
  if (::unlink(file.c_str()) != 0) return failed(errno);
  return {DeleteOutcome::Deleted, {}};
}

}  // namespace hx::platform
