#pragma once
// The page side of the desktop channel: one message per call, {cmd, callback, error, ...args},
// answered by calling the page function "_<callback>" or "_<error>" exactly once.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "ipc/json.h"

namespace hx::shell {

// Requests to the shell itself travel under this command name with {facility, request}.
inline constexpr std::string_view kShellCommand = "__halvorix_shell__";

struct PageMessage {
  std::string cmd;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  ipc::Json args;  // every other member, as the dispatcher reads arguments
};

// Refuses anything but an object with a text cmd and two unsigned 32-bit callback ids, so
// that nothing from the page reaches the script the shell evaluates in reply.
[[nodiscard]] std::expected<PageMessage, std::string> parse_page_message(std::string_view text);

// The script that hands `value` to the page function registered under "_<id>".
std::string callback_script(std::uint32_t id, const ipc::Json& value);

}  // namespace hx::shell
