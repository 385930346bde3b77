#pragma once
// A lock that processes take in turn: an exclusive lock on a lock file, so that two programs
// changing the same file read, change and write it one after the other.

#include <expected>
#include <filesystem>
#include <string>

namespace hx::platform {

class ExclusiveFileLock {
 public:
  // Creates the lock file owner-only when it is missing (a link there is refused) and waits
  // until no other holder has it. Failures are the system's description.
  [[nodiscard]] static std::expected<ExclusiveFileLock, std::string> acquire(
      const std::filesystem::path& lock_file);

  ExclusiveFileLock(ExclusiveFileLock&& other) noexcept;
  ExclusiveFileLock& operator=(ExclusiveFileLock&& other) noexcept;
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;
  // Releases the lock.
  ~ExclusiveFileLock();

 private:
  explicit ExclusiveFileLock(int fd) : fd_(fd) {}

  int fd_ = -1;
};

}  // namespace hx::platform
