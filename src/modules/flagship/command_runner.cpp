/*
 * Runs one tool through the platform's tool runner and turns whatever happens into a success flag
 * and a text. A tool that ran goes through command_outcome, even with a non-zero exit code; only a
 * run that gave no result gets one of the two failure texts.
 */
#include "modules/flagship/command_runner.h"

#include "core/text/tool_text.h"
#include "core/text/unicode_text.h"
#include "platform/tool_runner.h"

namespace hx::flagship {

CommandOutcome command_outcome(int exit_code, std::string_view stdout_text,
                               std::string_view stderr_text) {
  std::string output = core::lossy_utf8(stdout_text);
  const std::string errors = core::lossy_utf8(stderr_text);
  // With empty standard output this starts with a line break, which the trim below removes.
  if (!errors.empty()) output += "\n" + errors;
  return {exit_code == 0, std::string(core::trim_ascii(output))};
}

CommandOutcome run_command_with_args(const std::string& program,
                                     const std::vector<std::string>& args,
                                     std::chrono::milliseconds timeout) {
  platform::ToolRequest request{program, args, std::nullopt, timeout};
  auto ran = platform::tool_runner().run(request);
  if (ran) return command_outcome(ran->exit_code, ran->stdout_text, ran->stderr_text);
  if (ran.error().kind == platform::ToolFailure::TimedOut)
    return {false, "Timed out: " + ran.error().message};
  return {false, "Failed to spawn " + program + ": " + ran.error().message};
}

}  // namespace hx::flagship
