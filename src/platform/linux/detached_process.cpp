#include "platform/detached_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

namespace hx::platform {
namespace {

struct ProcessStat {
  char state = '?';
  std::uint64_t start_ticks = 0;
};

// /proc/<pid>/stat: the state is the field after the name in parentheses, the start time the
// 22nd field.
[[nodiscard]] std::optional<ProcessStat> read_stat(std::int64_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  const auto name_end = line.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(name_end + 1));
  ProcessStat stat;
  fields >> stat.state;
  std::string skipped;
  for (int field = 4; field < 22 && fields; ++field) fields >> skipped;
  fields >> stat.start_ticks;
  if (!fields) return std::nullopt;
  return stat;
}

bool read_all(int fd, void* target, std::size_t size) {
  auto* bytes = static_cast<char*>(target);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, bytes + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Only async-signal-safe calls from here on: the starter may have other threads.
[[noreturn]] void become_detached(char* const* argv, const char* output, int report) {
  // Nothing of the starter's but what is handed over here: its other descriptors (sockets,
  // databases, pipes to its own parent) close on exec.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &plain, nullptr);
  const int in = ::open("/dev/null", O_RDONLY);
  const int out = ::open(output, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0600);
  if (in < 0 || out < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
      ::dup2(out, STDERR_FILENO) < 0) {
    const int error = errno;
    [[maybe_unused]] auto written = ::write(report, &error, sizeof error);
    _exit(127);
  }
  ::execv(argv[0], argv);
  const int error = errno;
  [[maybe_unused]] auto written = ::write(report, &error, sizeof error);
  _exit(127);
}

}  // namespace

std::expected<DetachedProcess, std::string> start_detached(const std::vector<std::string>& argv,
                                                           const std::filesystem::path& output) {
  if (argv.empty()) return std::unexpected("nothing to start");
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const std::string output_path = output.string();
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(std::strerror(errno));
  const pid_t middle = ::fork();
  if (middle < 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return std::unexpected(std::strerror(error));
  }
  if (middle == 0) {
    // The middle process leaves at once, so the program is adopted by the system and reaped
    // there rather than becoming a zombie of the starter.
    ::close(report[0]);
    ::setsid();
    const pid_t program = ::fork();
    if (program == 0) become_detached(args.data(), output_path.c_str(), report[1]);
    const std::int64_t started = program;
    [[maybe_unused]] auto written = ::write(report[1], &started, sizeof started);
    _exit(program < 0 ? 1 : 0);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  std::int64_t pid = -1;
  int exec_error = 0;
  const bool got_pid = read_all(report[0], &pid, sizeof pid) && pid > 0;
  // Nothing more arrives once the program has replaced itself (the pipe closes on exec).
  const bool failed = got_pid && read_all(report[0], &exec_error, sizeof exec_error);
  ::close(report[0]);
  if (!got_pid) return std::unexpected("the program could not be started");
  if (failed) return std::unexpected(std::strerror(exec_error));
  auto stat = read_stat(pid);
  return DetachedProcess{pid, stat ? stat->start_ticks : 0};
}

bool detached_process_alive(const DetachedProcess& process) {
  if (process.pid <= 0) return false;
  auto stat = read_stat(process.pid);
  return stat && stat->start_ticks == process.start_ticks && stat->state != 'Z' &&
         stat->state != 'X';
}

bool stop_detached_process(const DetachedProcess& process) {
  if (!detached_process_alive(process)) return false;
  return ::kill(static_cast<pid_t>(process.pid), SIGTERM) == 0;
}

}  // namespace hx::platform
