/*
 * Appends the arguments one by one, quoting just those that need it, and counts backslashes until
 * the next character shows whether they must be doubled.
 */
#include "platform/windows_command_line.h"

namespace hx::platform {
namespace {

bool needs_quotes(const std::string& arg) {
  return arg.empty() || arg.find_first_of(" \t\n\v\"") != std::string::npos;
}

void append_quoted(std::string& line, const std::string& arg) {
  line += '"';
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a double quote follows them.
    line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  // The closing quote follows, so an undoubled backslash at the end would escape it.
  line.append(backslashes * 2, '\\');
  line += '"';
}

}  // namespace

std::string windows_command_line(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& arg : argv) {
    // An empty first argument has already left two quotes, so the next one still gets its blank.
    if (!line.empty()) line += ' ';
    if (needs_quotes(arg))
      append_quoted(line, arg);
    else
      line += arg;
  }
  return line;
}

}  // namespace hx::platform
