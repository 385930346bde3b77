#pragma once
// The lines of a tool's output, as netsh and netstat print them on Windows.

#include <string_view>
#include <vector>

#include "platform/ascii_text.h"

namespace hx::network {

// Lines at line feeds, each without one trailing carriage return; no line after a final line
// feed.
inline std::vector<std::string_view> output_lines(std::string_view text) {
  return platform::text_lines(text,
                              {.carriage_return = platform::CarriageReturn::DroppedAtEveryLineEnd});
}

}  // namespace hx::network
