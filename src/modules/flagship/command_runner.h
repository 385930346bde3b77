#pragma once
// Starting the Windows tools of the response actions: an argument vector, never a shell, and a
// time-out after which the tool is killed and the run counts as failed.

#include <chrono>
#include <string>
#include <vector>

#include "modules/flagship/flagship_records.h"
#include "platform/tool_runner.h"

namespace hx::flagship {

// Success is exit code 0; the output is standard output, then standard error on a line of its
// own when there is any, trimmed. A program that cannot start gives "Failed to spawn <program>:
// <reason>"; one that runs past `timeout` is killed and gives "Timed out: <reason>".
[[nodiscard]] CommandOutcome run_command_with_args(
    const std::string& program, const std::vector<std::string>& args,
    std::chrono::milliseconds timeout = platform::kToolTimeLimit);

// The outcome of a run as the page and the audit trail show it: standard output, standard error.
CommandOutcome command_outcome(int exit_code, std::string_view stdout_text,
                               std::string_view stderr_text);

}  // namespace hx::flagship
