#pragma once
// Windows tools read as text: one run with a short time-out, and the pieces of its output that
// the readers of tool output all need (lines, blank-separated words, plain decimal numbers).

#include <chrono>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/tool_runner.h"

namespace hx::core {

using platform::ascii_lower;
using platform::blank_separated_words;
using platform::text_lines;
using platform::trim_ascii;

struct ToolText {
  int exit_code = 0;
  std::string out;  // standard output as UTF-8, invalid sequences replaced by U+FFFD
};

// Runs `program` with `args` as separate arguments and waits for it. None when it cannot be
// started or ran past `limit` (it is then killed): a hung tool counts as a missing one.
[[nodiscard]] std::optional<ToolText> run_tool_text(
    std::string program, std::vector<std::string> args,
    std::chrono::milliseconds limit = platform::kCheckToolTimeLimit);

// The lines of a tool's output as the checks read them: every piece between line feeds, the
// empty one after a final line feed included, each without one trailing carriage return.
inline constexpr platform::LineRules kToolOutputLines{
    .final_empty_line = true, .carriage_return = platform::CarriageReturn::DroppedAtEveryLineEnd};
// The same, but no line after a final line feed nor in an empty text, as the firewall and
// connection readers take netsh and netstat output.
inline constexpr platform::LineRules kToolOutputLinesNoFinalEmpty{
    .carriage_return = platform::CarriageReturn::DroppedAtEveryLineEnd};

// An unsigned decimal number of at most `max`: ASCII digits only, one optional leading "+", no
// overflow. None for anything else, the empty text included.
[[nodiscard]] std::optional<std::uint64_t> plain_decimal(std::string_view text, std::uint64_t max);

// The same, of at most the largest value of `T`.
template <std::unsigned_integral T>
[[nodiscard]] std::optional<T> plain_decimal(std::string_view text) {
  const auto value = plain_decimal(text, std::numeric_limits<T>::max());
  if (!value) return std::nullopt;
  return static_cast<T>(*value);
}

}  // namespace hx::core
