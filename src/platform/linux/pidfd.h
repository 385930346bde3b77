#pragma once
// A descriptor that pins one process: its id cannot name another process while it is held.
// Internal to the platform library.

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace hx::platform::linux_files {

// A pidfd for `pid`, or -1 with errno set (ESRCH: no such process).
inline int pidfd_open(std::uint32_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
}

}  // namespace hx::platform::linux_files
