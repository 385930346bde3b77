// Every argument vector comes back unchanged through the C runtime's reading of a command line.

#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

namespace hx::platform {
namespace {

// The Microsoft C runtime's argument reader (argv after the program name), as documented for
// "Parsing C command-line arguments": blanks separate arguments outside quotes; 2n backslashes
// before a quote give n and the quote toggles quoting; 2n+1 give n and a literal quote; a
// quote inside a quoted part that follows another quote is literal.
std::vector<std::string> read_arguments(const std::string& line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg += '"';
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(backslashes, '\\');
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

TEST(WindowsCommandLine, EveryArgumentComesBackAsItWas) {
  const std::vector<std::vector<std::string>> cases = {
      {"query", "HalvorixService"},
      {"create", "HalvorixService",
       "binPath= \"C:\\Program Files\\Halvorix\\halvorix.exe\" --service",
       "DisplayName= Halvorix Protection Service", "start= auto"},
      {"a\\\\b", "c\\"},
      {"ends with a backslash\\", "\\\"", "\\\\\"quoted\\\\\""},
      {"", "x", ""},
      {"tab\there", "new\nline", "\"", "\"\""},
      {"C:\\path with blanks\\"},
  };
  for (const auto& argv : cases) {
    const std::string line = windows_command_line(argv);
    EXPECT_EQ(read_arguments(line), argv) << line;
  }
}

TEST(WindowsCommandLine, PlainArgumentsStayBare) {
  EXPECT_EQ(windows_command_line({"stop", "HalvorixService"}), "stop HalvorixService");
  EXPECT_EQ(windows_command_line({"C:\\dir\\", "a\"b"}), "C:\\dir\\ \"a\\\"b\"");
  EXPECT_EQ(windows_command_line({"x y\\"}), "\"x y\\\\\"");
}

}  // namespace
}  // namespace hx::platform
