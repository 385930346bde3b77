#pragma once
// Texts from outside (paths, ids, request paths, server replies) written into a line of a
// diagnostic.

#include <string>
#include <string_view>

namespace hx::core {

// The text with each control character (U+0000 to U+001F, U+007F) written as "\x" and two hex
// digits ("\x0a", "\x1b"), so that one line of output stays one line and nobody who supplies the
// text can start a forged line of the program's own.
std::string escape_control_characters(std::string_view text);

}  // namespace hx::core
