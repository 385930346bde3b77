#include "platform/tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "platform/error_text.h"
#include "platform/replaceable.h"

extern char** environ;

namespace hx::platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The OS description plus its number, e.g. "No such file or directory (os error 2)": the form the
// failure texts built from it carry.

ToolError cannot_start(int error) {
  return ToolError{ToolFailure::CannotStart, os_error_text(error)};
}

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~Fd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

// Both ends close on exec, so a tool started concurrently by another thread cannot inherit them and
// hold our pipes open. Ends are kept above 2: were one to land on a standard descriptor (a parent
// started with them closed), dup2 onto itself would leave close-on-exec set in the child.
[[nodiscard]] std::expected<Pipe, int> make_pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
  Fd ends[2] = {Fd(fds[0]), Fd(fds[1])};
  for (Fd& end : ends) {
    if (end.get() > 2) continue;
    const int moved = fcntl(end.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return std::unexpected(errno);
    end.reset(moved);
  }
  return Pipe{std::move(ends[0]), std::move(ends[1])};
}

[[nodiscard]] bool set_nonblocking(const Fd& fd) {
  const int flags = fcntl(fd.get(), F_GETFL);
  return flags >= 0 && fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) == 0;
}

// Writing to a tool that exits before reading all its input raises SIGPIPE in this thread, whose
// default action would end the whole program. Blocked here; one we caused is swallowed on the way
// out, one that was already pending is left alone.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipe_only_);
    sigaddset(&pipe_only_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only_, &previous_);
  }
  ~SigpipeBlock() {
    if (!was_pending_) {
      const timespec zero{};
      while (sigtimedwait(&pipe_only_, nullptr, &zero) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  sigset_t pipe_only_;
  sigset_t previous_;
  bool was_pending_ = false;
};

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// The tool leads its own process group, so a time-out also ends whatever it started (a shell's
// children would otherwise outlive it and keep running).
void kill_and_reap(pid_t pid) {
  if (kill(-pid, SIGKILL) != 0) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// This process's environment with the request's entries over it: an entry replaces the inherited
// one of the same name.
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
  auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> entries;
  for (char** inherited = environ; *inherited != nullptr; ++inherited) {
    const std::string_view entry(*inherited);
    const bool replaced = std::ranges::any_of(
        extra, [&](const std::string& e) { return name_of(e) == name_of(entry); });
    if (!replaced) entries.emplace_back(entry);
  }
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

ToolError timed_out(const ToolRequest& request) {
  return ToolError{ToolFailure::TimedOut, fmt::format("{} did not finish within {} ms",
                                                      request.program, request.timeout.count())};
}

class ProcessToolRunner final : public ToolRunner {
 public:
  ToolResult run(const ToolRequest& request) override {
    const auto deadline = steady_clock::now() + request.timeout;
    const bool feeds_stdin = request.stdin_text.has_value() && !request.stdin_text->empty();

    Pipe in;
    if (feeds_stdin) {
      auto made = make_pipe();
      if (!made) return std::unexpected(cannot_start(made.error()));
      in = std::move(*made);
    }
    auto out = make_pipe();
    if (!out) return std::unexpected(cannot_start(out.error()));
    auto err = make_pipe();
    if (!err) return std::unexpected(cannot_start(err.error()));

    SpawnSetup setup;
    if (feeds_stdin) {
      posix_spawn_file_actions_adddup2(&setup.actions, in.read.get(), STDIN_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&setup.actions, out->write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, err->write.get(), STDERR_FILENO);

    // A tool starts with default signal handling and nothing blocked, whatever this process has
    // set up for itself (an ignored SIGPIPE would otherwise break `cmd | head`-style tools).
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setflags(
        &setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> strings;
    strings.reserve(request.args.size() + 1);
    strings.push_back(request.program);
    strings.insert(strings.end(), request.args.begin(), request.args.end());
    std::vector<char*> argv = pointers_to(strings);
    std::vector<std::string> environment = child_environment(request.environment);
    std::vector<char*> envp = pointers_to(environment);

    // glibc reports a failed exec as posix_spawnp's own result, so a missing program never looks
    // like a tool that exited 127.
    pid_t pid = -1;
    const int spawn_error = posix_spawnp(&pid, request.program.c_str(), &setup.actions,
                                         &setup.attributes, argv.data(), envp.data());
    if (spawn_error != 0) return std::unexpected(cannot_start(spawn_error));

    in.read.reset();
    out->write.reset();
    err->write.reset();
    Fd to_child = std::move(in.write);
    Fd from_stdout = std::move(out->read);
    Fd from_stderr = std::move(err->read);
    if (!(set_nonblocking(from_stdout) && set_nonblocking(from_stderr) &&
          (!to_child || set_nonblocking(to_child)))) {
      const int error = errno;
      kill_and_reap(pid);
      return std::unexpected(cannot_start(error));
    }

    std::optional<SigpipeBlock> sigpipe;
    if (to_child) sigpipe.emplace();
    std::string_view unwritten = feeds_stdin ? std::string_view(*request.stdin_text) : "";

    ToolOutput output;
    std::vector<char> buffer(64 * 1024);
    auto drain = [&](Fd& fd, std::string& into) {
      const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
      if (n > 0) {
        into.append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        fd.reset();
      }
    };

    // One loop serves all three pipes, so a tool blocked writing a large output while we are still
    // feeding its input (or the reverse) never deadlocks.
    while (to_child || from_stdout || from_stderr) {
      const auto remaining = std::chrono::ceil<milliseconds>(deadline - steady_clock::now());
      if (remaining <= milliseconds(0)) {
        kill_and_reap(pid);
        return std::unexpected(timed_out(request));
      }
      pollfd fds[3];
      nfds_t count = 0;
      auto watch = [&](const Fd& fd, short events) -> pollfd* {
        if (!fd) return nullptr;
        fds[count] = pollfd{fd.get(), events, 0};
        return &fds[count++];
      };
      pollfd* stdin_poll = watch(to_child, POLLOUT);
      pollfd* stdout_poll = watch(from_stdout, POLLIN);
      pollfd* stderr_poll = watch(from_stderr, POLLIN);

      const int ready = ::poll(
          fds, count, static_cast<int>(std::min<milliseconds::rep>(remaining.count(), INT_MAX)));
      if (ready < 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        kill_and_reap(pid);
        return std::unexpected(cannot_start(error));
      }
      if (ready == 0) continue;

      if (stdin_poll != nullptr && stdin_poll->revents != 0) {
        const ssize_t n = ::write(to_child.get(), unwritten.data(), unwritten.size());
        if (n >= 0) {
          unwritten.remove_prefix(static_cast<std::size_t>(n));
          if (unwritten.empty()) to_child.reset();
        } else if (errno != EAGAIN && errno != EINTR) {
          // Usually EPIPE: the tool stopped reading. What it wrote still counts.
          to_child.reset();
        }
      }
      if (stdout_poll != nullptr && stdout_poll->revents != 0)
        drain(from_stdout, output.stdout_text);
      if (stderr_poll != nullptr && stderr_poll->revents != 0)
        drain(from_stderr, output.stderr_text);
    }

    // Both outputs are closed, so the tool has exited or is about to; a short backing-off wait
    // covers one that closed them and carried on.
    auto pause = milliseconds(1);
    for (;;) {
      int status = 0;
      const pid_t reaped = waitpid(pid, &status, WNOHANG);
      if (reaped == pid) {
        output.exit_code = exit_code_of(status);
        return output;
      }
      if (reaped < 0 && errno != EINTR) {
        // Only when something else reaped our child (SIGCHLD ignored): its status is lost.
        output.exit_code = -1;
        return output;
      }
      const auto remaining = deadline - steady_clock::now();
      if (remaining <= steady_clock::duration::zero()) {
        kill_and_reap(pid);
        return std::unexpected(timed_out(request));
      }
      std::this_thread::sleep_for(std::min<steady_clock::duration>(pause, remaining));
      pause = std::min(pause * 2, milliseconds(50));
    }
  }
};

const std::shared_ptr<ToolRunner>& process_runner() {
  static auto* runner = new std::shared_ptr<ToolRunner>(std::make_shared<ProcessToolRunner>());
  return *runner;
}

Replaceable<ToolRunner>& installed_tool_runner() {
  static auto* instance = new Replaceable<ToolRunner>(process_runner());
  return *instance;
}

}  // namespace

ToolRunner& process_tool_runner() {
  return *process_runner();
}

ToolRunner& tool_runner() {
  return installed_tool_runner().get();
}

void set_tool_runner(std::shared_ptr<ToolRunner> replacement) {
  installed_tool_runner().set(std::move(replacement));
}

}  // namespace hx::platform
