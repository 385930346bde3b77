#pragma once
// Runs outside programs with an argument vector (never through a shell) and captures their output.

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hx::platform {

// How long a tool may run before it is killed and its run fails: long enough for any tool the
// program starts, a response action's included.
inline constexpr std::chrono::seconds kToolTimeLimit{30};

// How long a check of the system's settings or activity waits for one tool: a hung tool then
// counts as a missing one instead of holding up the check's answer.
inline constexpr std::chrono::seconds kCheckToolTimeLimit{10};

struct ToolRequest {
  std::string program;  // looked up on PATH when it has no slash
  std::vector<std::string> args;
  std::optional<std::string> stdin_text;  // none: the tool's stdin is empty
  std::chrono::milliseconds timeout{kToolTimeLimit};
  // Extra "NAME=value" entries of the child's environment, over this process's own: a value that
  // must reach the tool verbatim travels here, never spliced into a script it interprets.
  std::vector<std::string> environment;
};

struct [[nodiscard]] ToolOutput {
  int exit_code = 0;
  std::string stdout_text;
  std::string stderr_text;
};

enum class ToolFailure {
  CannotStart,  // the program is missing or could not be executed
  TimedOut,     // it ran past the time-out and was killed
};

struct ToolError {
  ToolFailure kind;
  std::string message;  // the system's description, for the caller's failure text
};

using ToolResult = std::expected<ToolOutput, ToolError>;

class ToolBatch;

class ToolRunner {
 public:
  virtual ~ToolRunner() = default;
  // A tool that ran and exited non-zero is a ToolOutput, not a ToolError.
  [[nodiscard]] virtual ToolResult run(const ToolRequest& request) = 0;
  // Whether `program` is answered in process by an emulation instead of being run: what it does
  // stays in the emulated state (an emulated WireGuard tunnel carries no traffic).
  [[nodiscard]] virtual bool emulates(std::string_view /*program*/) const { return false; }
  // A runner for runs that belong together, one after the other on one thread, that lives no
  // longer than this one. By default each run goes through this runner as it comes.
  [[nodiscard]] virtual std::unique_ptr<ToolBatch> batch();
};

// Runs that belong together (an import's rule additions). A runner that keeps state between runs
// (the emulated Windows host) reads it once for the batch and writes it once at finish(), so that
// a batch costs time in proportion to its runs; until then what the runs changed is seen only
// through the batch.
class ToolBatch : public ToolRunner {
 public:
  // Lands what the runs changed. A failure means that none of it landed.
  [[nodiscard]] virtual std::expected<void, std::string> finish() = 0;
};

// The process-wide runner: real processes unless a test or the emulated host installed another.
ToolRunner& tool_runner();
// Installs `replacement`; nullptr restores the real runner.
void set_tool_runner(std::shared_ptr<ToolRunner> replacement);

// The runner that starts real processes, whatever is installed: for a replacement (the emulated
// host) that answers some tools itself and hands the rest on.
ToolRunner& process_tool_runner();

}  // namespace hx::platform
