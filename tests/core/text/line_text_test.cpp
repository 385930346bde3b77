/*
 * Checks that escape_control_characters writes a control byte as \x and two lower-case hex digits,
 * while backslashes and UTF-8 letters pass unchanged.
 */
#include "core/text/line_text.h"

#include <gtest/gtest.h>

#include <string>

namespace hx::core {
namespace {

TEST(LineText, EscapesControlCharactersAndNothingElse) {
  // The explicit length 5 keeps the zero byte, which would end a plain literal.
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Users\\me\\key.json", "C:\\Users\\me\\key.json"},
      {"C:\\new\\table", "C:\\new\\table"},
      {"/tmp/a\nb", "/tmp/a\\x0ab"},
      {"a\r\nb\tc", "a\\x0d\\x0ab\\x09c"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
      {"caf\xc3\xa9 \xe2\x9c\x93", "caf\xc3\xa9 \xe2\x9c\x93"},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(escape_control_characters(text), escaped);
}

}  // namespace
}  // namespace hx::core
