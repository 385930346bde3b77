/*
 * Runs a tool and hands back its output as valid UTF-8, and reads decimal numbers up to a given
 * bound.
 */
#include "core/text/tool_text.h"

#include "core/text/unicode_text.h"
#include "platform/tool_runner.h"

namespace hx::core {

std::optional<ToolText> run_tool_text(std::string program, std::vector<std::string> args,
                                      std::chrono::milliseconds limit) {
  platform::ToolRequest request{std::move(program), std::move(args)};
  request.timeout = limit;
  auto ran = platform::tool_runner().run(request);
  if (!ran) return std::nullopt;
  // The exit code is passed on unjudged, for the caller to weigh.
  return ToolText{ran->exit_code, lossy_utf8(ran->stdout_text)};
}

std::optional<std::uint64_t> plain_decimal(std::string_view text, std::uint64_t max) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so `value` cannot overflow. With `max` 65535 and `value` 6553, a
    // 5 passes (65530 / 10 is 6553) and a 6 fails (65529 / 10 is 6552).
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace hx::core
