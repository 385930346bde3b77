// Text read byte by byte: the one way to cut it into lines, words and trimmed pieces, and ASCII
// case and digits.

#include "platform/ascii_text.h"

#include <gtest/gtest.h>

namespace hx::platform {
namespace {

using Pieces = std::vector<std::string_view>;

// With the defaults, nothing after a final line feed counts as a line, so "" gives no lines and
// "a\n" gives one. Carriage returns stay in the line: "a\r\nb\r" gives "a\r" and "b\r".
constexpr LineRules kPlain{};
// Only a return directly followed by a feed goes, so the last piece of "a\r\nb\r" stays "b\r".
constexpr LineRules kReturnBeforeFeed{.carriage_return = CarriageReturn::DroppedBeforeLineFeed};
// The end of the text counts as a line end too, so the same "b\r" becomes "b". The text "\r" still
// yields one line, an empty one, because it held a byte before the return was dropped.
constexpr LineRules kReturnAtEveryEnd{.carriage_return = CarriageReturn::DroppedAtEveryLineEnd};
// Every feed separates two pieces, so the number of pieces is the number of feeds plus one: ""
// gives one empty piece and "\n" gives two.
constexpr LineRules kEveryPiece{.final_empty_line = true,
                                .carriage_return = CarriageReturn::DroppedAtEveryLineEnd};
constexpr LineRules kEveryPieceAsIs{.final_empty_line = true};

// Cases that share a name run one text under different rules, so the expected pieces show what
// each rule changes. At most one return goes per line: "a\r\r\n" leaves "a\r".
TEST(AsciiText, LinesFollowTheRulesForTheEdgesReadersDifferOn) {
  const struct {
    const char* name;
    std::string_view text;
    LineRules rules;
    Pieces lines;
  } cases[] = {
      {"empty text", "", kPlain, {}},
      {"empty text", "", kReturnAtEveryEnd, {}},
      {"empty text, every piece", "", kEveryPiece, {""}},
      {"final feed", "a\n", kPlain, {"a"}},
      {"final feed", "a\n", kReturnBeforeFeed, {"a"}},
      {"final feed, every piece", "a\n", kEveryPiece, {"a", ""}},
      {"final feed, every piece", "a\n", kEveryPieceAsIs, {"a", ""}},
      {"lone feed", "\n", kPlain, {""}},
      {"lone feed, every piece", "\n", kEveryPiece, {"", ""}},
      {"inner empty lines stay", "a\n\nb", kPlain, {"a", "", "b"}},
      {"inner empty lines stay", "a\r\n\r\nb", kReturnAtEveryEnd, {"a", "", "b"}},
      {"returns kept", "a\r\nb\r", kPlain, {"a\r", "b\r"}},
      {"returns kept", "a\r\nb\r", kEveryPieceAsIs, {"a\r", "b\r"}},
      {"return before a feed", "a\r\nb\r", kReturnBeforeFeed, {"a", "b\r"}},
      {"return at every end", "a\r\nb\r", kReturnAtEveryEnd, {"a", "b"}},
      {"return at every end", "a\r\nb\r", kEveryPiece, {"a", "b"}},
      {"lone return", "\r", kReturnBeforeFeed, {"\r"}},
      {"lone return", "\r", kReturnAtEveryEnd, {""}},
      {"one return each", "a\r\r\n", kReturnBeforeFeed, {"a\r"}},
      {"one return each", "a\r\r\n", kEveryPiece, {"a\r", ""}},
      {"a return inside stays", "a\rb\r\n", kReturnAtEveryEnd, {"a\rb"}},
  };
  for (const auto& c : cases) EXPECT_EQ(text_lines(c.text, c.rules), c.lines) << c.name;
}

// A run of blanks counts as one separator, and blanks at either end make no empty words. The
// default set includes the vertical tab and the form feed.
TEST(AsciiText, WordsBetweenRunsOfBlanks) {
  EXPECT_EQ(blank_separated_words("  TCP\t0.0.0.0:135  \r\n x"),
            (Pieces{"TCP", "0.0.0.0:135", "x"}));
  EXPECT_EQ(blank_separated_words("a\vb\fc"), (Pieces{"a", "b", "c"}));
  EXPECT_TRUE(blank_separated_words(" \t\r\n").empty());
  EXPECT_TRUE(blank_separated_words("").empty());
  // A set passed by the caller replaces the default one, so here the vertical tab belongs to the
  // word.
  EXPECT_EQ(blank_separated_words(" a\vb c", " \t\r\n"), (Pieces{"a\vb", "c"}));
}

TEST(AsciiText, TrimsTheChosenBlanksAtBothEnds) {
  EXPECT_EQ(trim_ascii("\t a b \r\n"), "a b");
  EXPECT_EQ(trim_ascii("\v\fa\v\f"), "a");
  EXPECT_EQ(trim_ascii(" \t\r\n\v\f"), "");
  // These two bytes are the UTF-8 no-break space, which is not an ASCII blank and must stay. The
  // literal is split because "\xA0a" would read the letter as one more hex digit.
  EXPECT_EQ(trim_ascii("\xC2\xA0"
                       "a"),
            "\xC2\xA0"
            "a");
  // Trimming stops at the first byte outside the given set, so the last space goes but the line
  // end before it stays.
  EXPECT_EQ(trim_ascii(" \ta\r\n ", " \t"), "a\r\n");
}

TEST(AsciiText, CaseOfAsciiLettersOnly) {
  EXPECT_EQ(ascii_lower("Account ACTIVE \xC3\x84 [@Z]"), "account active \xC3\x84 [@z]");
  // The pairs "@" and "`", "[" and "{", and the two accented letters differ only in bit 0x20, as
  // "A" and "a" do. A comparison that ignored that bit without checking for a letter would call
  // them equal.
  const struct {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"Security", "sECURITY", true},
      {"", "", true},
      {"system32", "SYSTEM32", true},
      {"abc", "abd", false},
      {"abc", "ab", false},
      {"@", "`", false},
      {"[", "{", false},
      {"\xC3\x84", "\xC3\xA4", false},
  };
  for (const auto& c : cases) EXPECT_EQ(equal_ignoring_ascii_case(c.a, c.b), c.equal) << c.a;
}

TEST(AsciiText, DigitsAndHexDigits) {
  EXPECT_TRUE(all_ascii_digits("0123456789"));
  // Empty text does not count as digits, so a caller need not test for it separately. The last
  // entry is a digit outside ASCII, the Arabic-Indic one.
  for (std::string_view text : {"", "+1", "-1", "1 ", "12a", "\xD9\xA1"})
    EXPECT_FALSE(all_ascii_digits(text)) << text;
  EXPECT_EQ(hex_digit_value('0'), 0);
  EXPECT_EQ(hex_digit_value('9'), 9);
  EXPECT_EQ(hex_digit_value('a'), 10);
  EXPECT_EQ(hex_digit_value('F'), 15);
  // Apart from the space, these are the direct neighbours of the accepted ranges, such as '/'
  // before '0' and ':' after '9', where a bound off by one would show.
  for (char c : {'g', 'G', '/', ':', '@', '`', ' '}) EXPECT_EQ(hex_digit_value(c), -1) << c;
}

}  // namespace
}  // namespace hx::platform
