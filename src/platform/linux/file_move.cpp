#include "platform/file_move.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace hx::platform {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool copy_content(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!write_all(to, buffer, static_cast<std::size_t>(got))) return false;
  }
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The copy must be on disk before the original goes, and complete or not there at all.
bool write_copy(int from, const std::filesystem::path& destination, Descriptor& to) {
  bool written = copy_content(from, to.get()) && ::fsync(to.get()) == 0;
  if (to.close() && written) return true;
  ::unlink(destination.c_str());
  return false;
}

MoveOutcome copy_then_delete(const std::filesystem::path& source,
                             const std::filesystem::path& destination) {
  Descriptor from(
      ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat opened {};
  if (from.get() < 0 || ::fstat(from.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
    return MoveOutcome::Failed;
  Descriptor to(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       S_IRUSR | S_IWUSR));
  if (to.get() < 0) return errno == EEXIST ? MoveOutcome::DestinationTaken : MoveOutcome::Failed;
  if (!write_copy(from.get(), destination, to)) return MoveOutcome::Failed;
  // Delete only the file that was copied, not one that took its name in the meantime.
  struct stat current {};
  if (::lstat(source.c_str(), &current) != 0 || !same_file(current, opened)) {
    ::unlink(destination.c_str());
    return MoveOutcome::Failed;
  }
  return ::unlink(source.c_str()) == 0 ? MoveOutcome::Moved : MoveOutcome::CopiedSourceKept;
}

}  // namespace

MoveOutcome move_file_no_replace(const std::filesystem::path& source,
                                 const std::filesystem::path& destination) {
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
    return MoveOutcome::Moved;
  if (errno == EEXIST) return MoveOutcome::DestinationTaken;
  return copy_then_delete(source, destination);
}

}  // namespace hx::platform
