#include "platform/process_end.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "platform/error_text.h"
#include "platform/linux/descriptor.h"

namespace hx::platform {
namespace {

using linux_files::Descriptor;

// The kernel's flag for its own threads in /proc/PID/stat.
constexpr unsigned long kKernelThreadBit = 0x00200000;
constexpr int kEndWaitMilliseconds = 5000;

constexpr std::array<std::string_view, 4> kProtectedNames = {"dbus-daemon", "sshd", "Xorg",
                                                             "Xwayland"};

struct ProcStat {
  std::string name;
  std::uint32_t parent = 0;
  unsigned long flags = 0;
};

// /proc/PID/stat: "pid (comm) state ppid pgrp session tty tpgid flags ..."; comm may hold
// blanks and parentheses, so it runs to the last ')'.
[[nodiscard]] std::optional<ProcStat> read_proc_stat(std::uint32_t pid) {
  std::ifstream in(fmt::format("/proc/{}/stat", pid));
  std::string text;
  if (!in || !std::getline(in, text)) return std::nullopt;
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  ProcStat stat;
  stat.name = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 1));
  std::string state, pgrp, session, tty, tpgid;
  if (!(rest >> state >> stat.parent >> pgrp >> session >> tty >> tpgid >> stat.flags))
    return std::nullopt;
  return stat;
}

bool is_ancestor_or_self(std::uint32_t pid) {
  std::uint32_t current = static_cast<std::uint32_t>(::getpid());
  // A chain longer than this is a loop in what /proc answered, not a process tree.
  for (int depth = 0; depth < 4096 && current != 0; ++depth) {
    if (current == pid) return true;
    auto stat = read_proc_stat(current);
    if (!stat) return false;
    current = stat->parent;
  }
  return false;
}

bool is_protected_name(std::string_view name) {
  if (name.starts_with("systemd")) return true;
  for (std::string_view protected_name : kProtectedNames) {
    if (name == protected_name) return true;
  }
  return false;
}

int pidfd_open(std::uint32_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
}

int pidfd_send_signal(int pidfd, int signal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// A pidfd turns readable when its process has ended.
[[nodiscard]] bool wait_for_end(int pidfd) {
  pollfd watched{pidfd, POLLIN, 0};
  for (;;) {
    int ready = ::poll(&watched, 1, kEndWaitMilliseconds);
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

}  // namespace

std::expected<void, std::string> check_process_may_end(std::uint32_t pid) {
  if (pid == 0 || pid == 4)
    return std::unexpected(fmt::format("PID {} belongs to the operating system", pid));
  if (pid == 1) return std::unexpected("PID 1 is the system's init process");
  if (is_ancestor_or_self(pid))
    return std::unexpected(
        fmt::format("PID {} is this program or one of the processes that started it", pid));
  auto stat = read_proc_stat(pid);
  if (!stat) return {};  // gone: ending it finds nothing
  if (pid == 2 || stat->parent == 2 || (stat->flags & kKernelThreadBit) != 0)
    return std::unexpected(fmt::format("PID {} is a kernel thread", pid));
  if (is_protected_name(stat->name))
    return std::unexpected(
        fmt::format("PID {} ({}) is a protected system process", pid, stat->name));
  return {};
}

EndResult end_process(std::uint32_t pid, bool force) {
  // The system's own ids are refused before anything is looked up.
  if (pid == 0 || pid == 4) return {EndOutcome::Refused, check_process_may_end(pid).error()};
  if (pid > static_cast<std::uint32_t>(INT32_MAX))
    return {EndOutcome::NotFound, system_reason(ESRCH)};
  Descriptor pinned(pidfd_open(pid));
  if (!pinned.valid()) {
    const int error = errno;
    if (error == ESRCH) return {EndOutcome::NotFound, system_reason(error)};
    return {EndOutcome::AccessDenied, system_reason(error)};
  }
  if (auto may_end = check_process_may_end(pid); !may_end)
    return {EndOutcome::Refused, may_end.error()};
  if (pidfd_send_signal(pinned.get(), force ? SIGKILL : SIGTERM) != 0) {
    const int error = errno;
    if (error == ESRCH) return {EndOutcome::NotFound, system_reason(error)};
    return {EndOutcome::AccessDenied, system_reason(error)};
  }
  if (!wait_for_end(pinned.get())) return {EndOutcome::StillRunning, "it has not ended yet"};
  return {EndOutcome::Ended, ""};
}

}  // namespace hx::platform
