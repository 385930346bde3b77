#pragma once
// A helper program that a test starts and owns: it runs until the test ends it (SIGTERM, then
// SIGKILL if it lingers) and is always reaped.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hx::test {

struct ChildLaunch {
  std::vector<std::string> argv;           // argv[0] is looked up on PATH
  std::map<std::string, std::string> env;  // set on top of this process's environment
  std::optional<std::string> stdin_text;   // written, then stdin is closed
  bool capture_stdout = false;             // read with read_line()
  bool quiet = false;                      // what it does not capture goes to /dev/null
};

// An executable copy of `program` named `name` in `folder`: a process started from it has that
// name, and its program lies in a folder of the test's own, not among the system's.
std::filesystem::path copy_of_program(const std::filesystem::path& program,
                                      const std::filesystem::path& folder, const std::string& name);

class ChildProcess {
 public:
  // Fails the test (and leaves running() false) when the program cannot be started.
  explicit ChildProcess(const ChildLaunch& launch);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Its process id while it runs.
  pid_t pid() const { return pid_; }
  // False once the program has ended (it is then reaped).
  bool running();
  // One line of the captured standard output, without its line feed; nothing when the output
  // ended or the limit passed first.
  std::optional<std::string> read_line(std::chrono::milliseconds limit);
  // Ends the program and waits for it.
  void stop();

 private:
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::string buffered_;
};

}  // namespace hx::test
