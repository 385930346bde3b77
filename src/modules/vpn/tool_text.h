#pragma once
// Reading the text that tools print: lines, and white space at the ends.

#include <string>
#include <string_view>
#include <vector>

namespace hx::vpn {

// The text without Unicode white space at either end.
std::string_view trim_space(std::string_view utf8);

// The lines of a text split at line feeds, a carriage return before a line feed removed.
std::vector<std::string_view> text_lines(std::string_view text);

}  // namespace hx::vpn
