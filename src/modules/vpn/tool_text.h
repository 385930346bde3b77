#pragma once
// Reading the text that tools print: its lines.

#include <string_view>
#include <vector>

namespace hx::vpn {

// The lines of a text split at line feeds, a carriage return before a line feed removed.
std::vector<std::string_view> text_lines(std::string_view text);

}  // namespace hx::vpn
