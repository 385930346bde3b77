#include "modules/network/firewall_netsh.h"

#include <array>
#include <utility>

#include "core/text/unicode_text.h"
#include "platform/tool_runner.h"

namespace hx::network {
namespace {

// The UTF-8 encodings of Unicode's White_Space characters beyond ASCII.
constexpr std::array<std::string_view, 19> kWideSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The length of the white space character at the start (or, with `at_end`, the end) of `text`.
std::size_t space_length(std::string_view text, bool at_end) {
  if (text.empty()) return 0;
  if (is_ascii_space(at_end ? text.back() : text.front())) return 1;
  for (std::string_view space : kWideSpaces) {
    if (at_end ? text.ends_with(space) : text.starts_with(space)) return space.size();
  }
  return 0;
}

}  // namespace

std::expected<NetshOutput, std::string> run_netsh(std::vector<std::string> words) {
  auto ran = platform::tool_runner().run({"netsh", std::move(words)});
  if (!ran) return std::unexpected(std::move(ran.error().message));
  return NetshOutput{ran->exit_code, core::lossy_utf8(ran->stdout_text),
                     core::lossy_utf8(ran->stderr_text)};
}

std::string_view trim_space(std::string_view text) {
  while (std::size_t n = space_length(text, false)) text.remove_prefix(n);
  while (std::size_t n = space_length(text, true)) text.remove_suffix(n);
  return text;
}

}  // namespace hx::network
