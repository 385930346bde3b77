#pragma once
// Running the Windows tool netsh for the firewall, and reading its output as text.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tool_runner.h"

namespace hx::network {

// What a change that netsh refused is told with: the tool's complaint, then this.
inline constexpr std::string_view kAdministratorNote =
    ". Note: This operation requires administrator privileges.";

struct NetshOutput {
  int exit_code = 0;
  std::string out;  // standard output as UTF-8, invalid sequences replaced by U+FFFD
  std::string err;  // standard error, likewise
};

// Runs netsh with `words` as separate arguments (never through a shell or one command line)
// through `runner` and waits for it. A netsh that cannot be started, or that hangs past the
// time-out, answers the system's text.
[[nodiscard]] std::expected<NetshOutput, std::string> run_netsh(
    std::vector<std::string> words, platform::ToolRunner& runner = platform::tool_runner());

}  // namespace hx::network
