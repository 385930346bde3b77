/*
 * Checks the UTF-8 and Unicode helpers on small tables: validity, replacement of bad bytes, case
 * mapping, number characters, trimming and cutting. Most inputs are written as bytes or escapes,
 * so that ill-formed text can stand beside valid text. Two rules recur: ill-formed bytes are
 * accepted as input without failing, and a character is never split or half removed.
 */
#include "core/text/unicode_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace hx::core {
namespace {

// The surrogate and the value past the end have well-formed lead and continuation bytes, so
// checking the bit patterns alone would let them through: F4 90 80 80 decodes to 0x110000, one
// above the last code point.
TEST(UnicodeText, ValidityFollowsTheUtf8Rules) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain.txt", true},
      {"r\xC3\xA9sum\xC3\xA9.pdf", true},  // é
      {"\xF0\x9F\x98\x80", true},          // U+1F600
      {"bad\xFF.exe", false},              // never a UTF-8 byte
      {"\xC0\xAF", false},                 // overlong "/"
      {"\xED\xA0\x80", false},             // a surrogate
      {"\xF4\x90\x80\x80", false},         // beyond U+10FFFF
      {"cut\xE2\x82", false},              // truncated at the end
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

// EF BF BD is U+FFFD, the replacement character. E2 82 begins a valid sequence and so counts as
// one part, while FF and FE can't begin any and are replaced one by one. The literals are split
// before "b" because the hex escape would otherwise take it as a further digit.
TEST(UnicodeText, ShownPathsReplaceEachIllFormedPartOnce) {
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {"/home/u/ok.txt", "/home/u/ok.txt"},
      {"/x/bad\xFF.exe", "/x/bad\xEF\xBF\xBD.exe"},
      {"a\xE2\x82"
       "b",
       "a\xEF\xBF\xBD"
       "b"},  // a truncated sequence is one replacement
      {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lossy_utf8(c.text), c.shown);
    EXPECT_EQ(display_text(std::filesystem::path(c.text)), c.shown);
  }
}

// Lower case can change the length in bytes: the Kelvin sign shrinks from three bytes to one, and
// U+0130 grows from two to three. Offsets into the result therefore don't fit the original text.
TEST(UnicodeText, LowerCaseUsesUnicodeMappings) {
  struct Case {
    std::string text;
    std::string lower;
  } cases[] = {
      {"Report.PDF.EXE", "report.pdf.exe"},
      {"\xC3\x89T\xC3\x89.TXT", "\xC3\xA9t\xC3\xA9.txt"},  // ÉTÉ
      {"\xE2\x84\xAA"
       "EYLOGGER",
       "keylogger"},  // Kelvin sign K
      {"\xC4\xB0"
       "X",
       "i\xCC\x87x"},                            // İ: the full mapping
      {"\xCE\xA3\xCE\xA9", "\xCF\x83\xCF\x89"},  // ΣΩ
      {"already lower 123", "already lower 123"},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_lower(c.text), c.lower) << c.text;
}

// One code point may become several, as U+0390 becomes three, so mapping character by character in
// place would not do.
TEST(UnicodeText, UpperCaseUsesTheFullMappings) {
  const std::pair<std::string, std::string> cases[] = {
      {"critical", "CRITICAL"},
      {"hoch-stra\u00dfe", "HOCH-STRASSE"},  // sharp s
      {"\ufb01le", "FILE"},                  // the fi ligature
      {"\u0149", "\u02bcN"},                 // n preceded by apostrophe
      {"\u00e9t\u00e9 \u03c3\u03bf\u03c6\u03af\u03b1",
       "\u00c9T\u00c9 \u03a3\u039f\u03a6\u038a\u0391"},
      {"\u0390", "\u0399\u0308\u0301"},  // iota with dialytika and tonos
      {"\u1f80", "\u1f08\u0399"},        // with ypogegrammeni
      {"\u0434\u0436", "\u0414\u0416"},
      {"1-2 \xF0\x9F\x94\x92", "1-2 \xF0\x9F\x94\x92"},
  };
  for (const auto& [text, upper] : cases) EXPECT_EQ(unicode_upper(text), upper) << text;
}

// U+4E00 means one but is a letter by category, so it is not numeric. U+214F lies just before the
// block of number forms.
TEST(UnicodeText, NumericIsTheCategoriesNdNlAndNo) {
  for (char32_t c : {U'0', U'9', U'\u0663', U'\u06f5', U'\u00bd', U'\u00b2', U'\u216b', U'\u3007',
                     U'\u2460', U'\U0001d7ce'})
    EXPECT_TRUE(is_unicode_numeric(c)) << static_cast<std::uint32_t>(c);
  for (char32_t c : {U'a', U'.', U'-', U' ', U'/', U'\u4e00', U'\u00c0', U'\u214f'})
    EXPECT_FALSE(is_unicode_numeric(c)) << static_cast<std::uint32_t>(c);
}

TEST(UnicodeText, SkipLeadingStopsAtTheFirstCodePointNotTaken) {
  // The plus turns the lambda into a plain function pointer.
  constexpr auto take = +[](char32_t c) { return is_unicode_numeric(c) || c == U'.'; };
  EXPECT_EQ(skip_leading("\u0661\u0662.\u00bdx1", take), "x1");
  EXPECT_EQ(skip_leading("12.", take), "");
  // Joined at run time, because "\xFF12" would read as a single hex escape.
  const std::string invalid_first = std::string("\xFF") + "12";  // a stray byte, then digits
  EXPECT_EQ(skip_leading(invalid_first, take), invalid_first);
}

// C2 is the first byte of the no-break space U+00A0, so trimming has to compare whole characters,
// not bytes.
TEST(TrimUnicodeSpace, RemovesAsciiAndWideWhiteSpaceAtTheEndsOnly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  Rule Name: x \r", "Rule Name: x"},
      {"\u00a0\u3000wg0\u2009", "wg0"},
      {"a \u00a0 b", "a \u00a0 b"},
      {"\xc2", "\xc2"},  // half of a character is no white space
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_unicode_space(text), trimmed) << text;
}

// The limit counts bytes, and the cut moves back to the start of a character that doesn't fit:
// three bytes of "ab\xC3\xA9" leave "ab". The result can even be empty with a limit above zero.
TEST(Utf8Prefix, CutsAtMostTheLimitAndNeverInsideACharacter) {
  struct Case {
    std::string text;
    std::size_t max_bytes;
    std::string prefix;
  } cases[] = {
      {"", 4, ""},
      {"abcd", 4, "abcd"},
      {"abcde", 4, "abcd"},
      {"ab\xC3\xA9", 3, "ab"},  // é would be cut in two
      {"ab\xC3\xA9", 4, "ab\xC3\xA9"},
      {"\xF0\x9F\x98\x80!", 3, ""},  // U+1F600
      {"\xF0\x9F\x98\x80!", 4, "\xF0\x9F\x98\x80"},
      {"a\xFF\xFE", 2, "a\xFF"},  // ill-formed bytes are cut like any other
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_prefix(c.text, c.max_bytes), c.prefix) << c.text;
}

}  // namespace
}  // namespace hx::core
