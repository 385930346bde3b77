#pragma once
// A tool runner that answers from a script instead of starting processes, and remembers what it
// was asked to run.

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fakes/call_gate.h"
#include "platform/tool_runner.h"

namespace hx::test {

class FakeToolRunner : public platform::ToolRunner {
 public:
  using Command = std::pair<std::string, std::vector<std::string>>;

  // Scripts the answer to `program` run with exactly `args`. Scripting the same command again
  // queues a further answer: calls take the queued answers in order and the last one repeats.
  FakeToolRunner& on(std::string program, std::vector<std::string> args,
                     platform::ToolResult result);
  // Shorthand for a tool that exits with `exit_code` after writing `stdout_text`/`stderr_text`.
  FakeToolRunner& on(std::string program, std::vector<std::string> args, std::string stdout_text,
                     int exit_code = 0, std::string stderr_text = {});
  // Shorthand for a tool that cannot start or that times out.
  FakeToolRunner& fail(std::string program, std::vector<std::string> args,
                       platform::ToolFailure kind, std::string message = "scripted failure");

  // An unscripted call answers CannotStart with "unscripted tool call: <command line>" and, unless
  // this was called, also fails the running test, so code that swallows tool failures cannot hide
  // it.
  void allow_unscripted() {
    std::lock_guard lock(mutex_);
    report_unscripted_ = false;
  }

  platform::ToolResult run(const platform::ToolRequest& request) override;
  // Every run passes this gate first.
  CallGate& gate() { return gate_; }

  // Every request received so far, scripted or not, in order.
  std::vector<platform::ToolRequest> requests() const;
  // How many times `program` was run with exactly `args`.
  std::size_t count(const std::string& program, const std::vector<std::string>& args) const;

  // "prog a 'b c'": the command line as a reader of a test failure wants to see it.
  static std::string describe(const std::string& program, const std::vector<std::string>& args);

 private:
  struct Answers {
    std::vector<platform::ToolResult> queue;
    std::size_t next = 0;
  };

  mutable std::mutex mutex_;
  std::map<Command, Answers> script_;
  std::vector<platform::ToolRequest> requests_;
  bool report_unscripted_ = true;
  CallGate gate_;
};

}  // namespace hx::test
