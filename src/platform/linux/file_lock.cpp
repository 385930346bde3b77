/*
 * Holds an exclusive flock on a file for as long as the object lives, creating the file if needed
 * and leaving it in place afterwards.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace hx::platform {

std::expected<ExclusiveFileLock, std::string> ExclusiveFileLock::acquire(
    const std::filesystem::path& lock_file) {
  if (lock_file.native().find('\0') != std::string::npos)
    return std::unexpected(std::strerror(EINVAL));
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                        S_IRUSR | S_IWUSR);
  if (fd < 0) return std::unexpected(std::strerror(errno));
  // Waits without a time limit while another holder has the lock; a signal that interrupts the
  // wait just starts it again.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(fd);
    return std::unexpected(std::strerror(error));
  }
  return ExclusiveFileLock(fd);
}

ExclusiveFileLock::ExclusiveFileLock(ExclusiveFileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

ExclusiveFileLock& ExclusiveFileLock::operator=(ExclusiveFileLock&& other) noexcept {
  // A lock held here before passes to `other` and is released when that object is destroyed, not
  // at this assignment.
  std::swap(fd_, other.fd_);
  return *this;
}

// Closing the descriptor releases the lock.
ExclusiveFileLock::~ExclusiveFileLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace hx::platform
