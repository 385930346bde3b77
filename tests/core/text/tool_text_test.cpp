// The pieces of Windows tool output every reader needs: lines and plain decimal numbers.

#include "core/text/tool_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace hx::core {
namespace {

using Words = std::vector<std::string_view>;

// A line break separates lines, so a text that ends with one has an empty last line, and an empty
// text is one empty line. Of two carriage returns before a break only the last goes: "a\r\r\n"
// gives "a\r" and "".
TEST(ToolText, LinesDropOneCarriageReturnEach) {
  EXPECT_EQ(text_lines("a\r\nb\n\r\nc", kToolOutputLines), (Words{"a", "b", "", "c"}));
  EXPECT_EQ(text_lines("a\r\r\n", kToolOutputLines), (Words{"a\r", ""}));
  EXPECT_EQ(text_lines("", kToolOutputLines), (Words{""}));
}

// One leading plus is allowed, and a value above the given maximum gives nothing instead of being
// cut to fit.
TEST(ToolText, PlainDecimalsWithoutSignsOrOverflow) {
  const auto max32 = std::numeric_limits<std::uint32_t>::max();
  const struct {
    const char* text;
    std::uint64_t max;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"0", max32, 0},
      {"+7", max32, 7},
      {"4294967295", max32, max32},
      {"4294967296", max32, std::nullopt},
      {"65535", 65535, 65535},
      {"65536", 65535, std::nullopt},
      {"-1", max32, std::nullopt},
      {"+", max32, std::nullopt},
      {"", max32, std::nullopt},
      {"1 2", max32, std::nullopt},
      {"++1", max32, std::nullopt},
      {"0x10", max32, std::nullopt},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max(),
       std::numeric_limits<std::uint64_t>::max()},
      {"18446744073709551616", std::numeric_limits<std::uint64_t>::max(), std::nullopt},
  };
  // The last case is one above the 64-bit maximum and would wrap to 0, so comparing the finished
  // sum with the maximum could not catch it.
  for (const auto& c : cases) EXPECT_EQ(plain_decimal(c.text, c.max), c.value) << c.text;
}

// The typed form takes its maximum from the type, so 65536 is no uint16_t. "-0" fails for its
// sign, although its value would fit.
TEST(ToolText, PlainDecimalsOfAType) {
  EXPECT_EQ(plain_decimal<std::uint16_t>("+8080"), std::optional<std::uint16_t>(8080));
  EXPECT_EQ(plain_decimal<std::uint16_t>("65535"), std::optional<std::uint16_t>(65535));
  EXPECT_EQ(plain_decimal<std::uint16_t>("65536"), std::nullopt);
  EXPECT_EQ(plain_decimal<std::uint32_t>("4294967295"), std::optional<std::uint32_t>(4294967295u));
  EXPECT_EQ(plain_decimal<std::uint32_t>("-0"), std::nullopt);
}

}  // namespace
}  // namespace hx::core
