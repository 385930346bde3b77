#pragma once
// Texts from outside (paths, ids) written into a line of a diagnostic.

#include <string>
#include <string_view>

namespace hx::core {

// The text with each control character (U+0000 to U+001F, U+007F) written as an escape ("\n",
// "\r", "\t", else "\x1b"), so that one line of output stays one line.
std::string escape_control_characters(std::string_view text);

}  // namespace hx::core
