/*
 * Starts a program through posix_spawnp with its standard streams redirected, hands it its input,
 * then reads its output by line and ends it. The constructor does everything up to closing the
 * child's input before it returns. The process id ties the other methods together: it is positive
 * while there is a child to reap and -1 afterwards, so running() and stop() can be called in
 * either order and repeatedly. The destructor stops the child before it closes the output pipe.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace hx::test {
namespace {

// Inherited entries that extra also names are left out first, so each such name appears once:
// PATH=/bin with an extra PATH of /x gives only PATH=/x.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> out;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    if (!extra.contains(text.substr(0, text.find('=')))) out.push_back(std::move(text));
  }
  for (const auto& [name, value] : extra) out.push_back(name + "=" + value);
  return out;
}

// The result points into the given strings, so they must outlive it and stay unchanged. The
// closing null marks the end of the list for the spawn call.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::filesystem::path copy_of_program(const std::filesystem::path& program,
                                      const std::filesystem::path& folder,
                                      const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path copy = folder / name;
  // With an error code the file calls report through the test instead of throwing; the path is
  // returned either way.
  std::error_code error;
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing, error);
  if (!error) fs::permissions(copy, fs::perms::owner_all, fs::perm_options::add, error);
  if (error)
    ADD_FAILURE() << "cannot copy " << program << " to " << copy << ": " << error.message();
  return copy;
}

ChildProcess::ChildProcess(const ChildLaunch& launch) {
  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  // Close-on-exec keeps the original pipe ends out of the child, while the copies made by dup2
  // stay open. A child that held the write end of its own input would never see that input end.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 ||
      (launch.capture_stdout && ::pipe2(out_pipe, O_CLOEXEC) != 0)) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  if (launch.capture_stdout) posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  if (launch.quiet) {
    if (!launch.capture_stdout)
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  std::vector<std::string> args = launch.argv;
  std::vector<std::string> env = environment_with(launch.env);
  auto argv = pointers(args);
  auto envp = pointers(env);
  // The spawn call returns its error number instead of setting errno, hence strerror(spawned)
  // below.
  const int spawned = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  // The parent gives up its write end, or reading would not report the end of output once the
  // child is gone.
  if (launch.capture_stdout) {
    ::close(out_pipe[1]);
    stdout_fd_ = out_pipe[0];
  }
  if (spawned != 0) {
    pid_ = -1;
    ::close(in_pipe[1]);
    ADD_FAILURE() << "cannot start " << launch.argv[0] << ": " << std::strerror(spawned);
    return;
  }
  if (launch.stdin_text) {
    const std::string& text = *launch.stdin_text;
    std::size_t written = 0;
    // A write may take only part of the text, so the loop goes on from where the last one stopped.
    while (written < text.size()) {
      const ssize_t n = ::write(in_pipe[1], text.data() + written, text.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
  }
  ::close(in_pipe[1]);
}

ChildProcess::~ChildProcess() {
  stop();
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
}

bool ChildProcess::running() {
  if (pid_ <= 0) return false;
  if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
    pid_ = -1;  // reaped: the number may belong to another process from now on
    return false;
  }
  return true;
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds limit) {
  // One deadline covers the whole call, so output that trickles in does not extend the limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Buffered text comes first because one read can bring several lines: after a read of "a\nb\n"
    // this call returns a and the next returns b without touching the pipe.
    if (auto end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (stdout_fd_ < 0 || left.count() <= 0) return std::nullopt;
    pollfd ready{stdout_fd_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[512];
    const ssize_t got = ::read(stdout_fd_, chunk, sizeof chunk);
    if (got <= 0) return std::nullopt;
    buffered_.append(chunk, static_cast<std::size_t>(got));
  }
}

void ChildProcess::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // 100 checks 20 ms apart give the program about two seconds to end by itself. SIGKILL cannot be
  // ignored, so the wait after it may block.
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace hx::test
