// `taskkill [/F] /PID n`: ends a real process of this machine, with the refusals of
// process_end.h, in taskkill's own messages. Image names, /T and remote systems are not offered.

#include <charconv>
#include <optional>

#include <fmt/format.h>

#include "platform/ascii_text.h"
#include "platform/emulated_windows/emulated_tool.h"
#include "platform/process_end.h"

namespace hx::platform::emulated_windows {
namespace {

// Turns the argument words into a force flag and a process id text, parses the id, hands both to
// end_process, and maps the outcome to an exit code and message. Bad syntax or an unreadable id is
// answered before end_process is reached, so no process is touched then. The emulated state is
// ignored, because the process that ends is a real one.
constexpr const char* kTaskkillInvalidSyntax =
    "ERROR: Invalid syntax. Type \"TASKKILL /?\" for usage.\r\n";
constexpr int kNotFoundExit = 128;

struct KillArgs {
  bool force = false;
  // Kept as typed, because the not-found message quotes it even when it is no number.
  std::string pid_text;
};

bool is_switch(const std::string& word, std::string_view name) {
  return !word.empty() && (word[0] == '/' || word[0] == '-') &&
         equal_ignoring_ascii_case(std::string_view(word).substr(1), name);
}

// Takes /F and /PID in either order, each at most once; a repeat, an unknown word or a /PID
// without a value yields nothing. The word after /PID is taken as it stands, so "/PID /F" gives
// the id text "/F" and no force.
[[nodiscard]] std::optional<KillArgs> read_args(const std::vector<std::string>& args) {
  KillArgs read;
  bool has_pid = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (is_switch(args[i], "F") && !read.force) {
      read.force = true;
    } else if (is_switch(args[i], "PID") && !has_pid && i + 1 < args.size()) {
      read.pid_text = args[++i];
      has_pid = true;
    } else {
      return std::nullopt;
    }
  }
  if (!has_pid) return std::nullopt;
  return read;
}

// The whole text must be decimal digits that fit 32 bits: "12x", "-5" and "4294967296" all yield
// nothing.
[[nodiscard]] std::optional<std::uint32_t> read_pid(const std::string& text) {
  std::uint32_t pid = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, pid);
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return pid;
}

ToolOutput not_found(const std::string& pid_text) {
  return {kNotFoundExit, "", fmt::format("ERROR: The process \"{}\" not found.\r\n", pid_text)};
}

ToolOutput not_terminated(std::uint32_t pid, const std::string& reason) {
  return {1, "",
          fmt::format("ERROR: The process with PID {} could not be terminated.\r\nReason: {}.\r\n",
                      pid, reason)};
}

class TaskkillTool final : public EmulatedTool {
 public:
  std::string_view name() const override { return "taskkill"; }

  ToolResult run(const ToolRequest& request, EmulatedState&) override {
    auto args = read_args(request.args);
    if (!args) return ToolOutput{1, "", kTaskkillInvalidSyntax};
    auto pid = read_pid(args->pid_text);
    // An unreadable id is answered like a process that does not exist, with exit code 128, not as
    // a syntax error.
    if (!pid) return not_found(args->pid_text);
    const EndResult ended = end_process(*pid, args->force);
    switch (ended.outcome) {
      case EndOutcome::Ended:
        return ToolOutput{
            0, fmt::format("SUCCESS: The process with PID {} has been terminated.\r\n", *pid), ""};
      case EndOutcome::NotFound:
        return not_found(args->pid_text);
      case EndOutcome::AccessDenied:
        return not_terminated(*pid, "Access is denied");
      case EndOutcome::Refused:
      case EndOutcome::StillRunning:
        return not_terminated(*pid, ended.reason);
    }
    return not_found(args->pid_text);
  }
};

}  // namespace

std::unique_ptr<EmulatedTool> make_taskkill_tool() {
  return std::make_unique<TaskkillTool>();
}

}  // namespace hx::platform::emulated_windows
