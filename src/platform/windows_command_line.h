#pragma once
// The one command-line text that Windows hands a program in place of an argument vector.

#include <string>
#include <vector>

namespace hx::platform {

// `argv` joined by blanks, each argument written so that the C runtime's reader gives it back
// unchanged: an argument that is empty or holds a blank, a tab or a double quote is enclosed in
// double quotes, an inner double quote is escaped by a backslash, and the backslashes before a
// double quote (also the closing one) are doubled.
std::string windows_command_line(const std::vector<std::string>& argv);

}  // namespace hx::platform
