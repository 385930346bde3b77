#include "platform/process_end.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "platform/error_text.h"
#include "platform/linux/descriptor.h"
#include "platform/linux/pidfd.h"
#include "platform/linux/system_info_sources.h"
#include "platform/system_folders.h"

namespace hx::platform {
namespace {

namespace fs = std::filesystem;
using linux_files::Descriptor;
using linux_files::pidfd_open;

// The kernel's flag for its own threads in /proc/PID/stat.
constexpr unsigned long kKernelThreadBit = 0x00200000;
constexpr int kEndWaitMilliseconds = 5000;

// Accounts below Debian's UID_MIN belong to the system; daemons run as nobody too.
constexpr std::uint32_t kFirstPersonAccount = 1000;
constexpr std::uint32_t kNobodyAccount = 65534;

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

bool is_system_account(std::uint32_t account) {
  return account < kFirstPersonAccount || account == kNobodyAccount;
}

bool runs_as_system_account(std::uint32_t pid) {
  const auto status = linux_sources::read_text_file(fmt::format("/proc/{}/status", pid));
  const auto users = status ? linux_sources::parse_status_users(*status) : std::nullopt;
  return users && (is_system_account(users->real) || is_system_account(users->effective));
}

// Owned by root and writable by no group or other: nobody else can have put a program there.
bool only_root_writes(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && info.st_uid == 0 &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A process names itself, but cannot choose its account, nor put its program into the system's
// own folders unless root did.
bool is_protected_system_process(std::uint32_t pid) {
  if (!runs_as_system_account(pid)) return false;
  const fs::path link = fmt::format("/proc/{}/exe", pid);
  std::error_code error;
  const fs::path program = fs::read_symlink(link, error);
  // A system account's process whose program cannot be seen is not shown to be an ordinary one.
  if (error) return true;
  return is_operating_system_path(program) && only_root_writes(link) &&
         only_root_writes(program.parent_path());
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
  if (is_protected_system_process(pid))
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
