#pragma once
// The lines of a tool's output, as netsh and netstat print them on Windows.

#include <string_view>
#include <vector>

namespace hx::network {

// Lines at line feeds, a carriage return before one dropped; no line after a final line feed.
std::vector<std::string_view> output_lines(std::string_view text);

}  // namespace hx::network
