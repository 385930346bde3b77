#pragma once
// Text read byte by byte, as tools and system files write it: its lines, its words between ASCII
// white space, ASCII digits and letter case. Bytes beyond ASCII pass through unchanged.

#include <string>
#include <string_view>
#include <vector>

namespace hx::platform {

// White space as the C locale counts it: blank, tab, line feed, vertical tab, form feed and
// carriage return.
inline constexpr std::string_view kAsciiWhiteSpace = " \t\n\v\f\r";

// Which lines lose one carriage return at their end.
enum class CarriageReturn {
  Kept,
  DroppedBeforeLineFeed,  // a last line without a line feed keeps its own
  DroppedAtEveryLineEnd,
};

// How a text is cut into lines, where readers of lines differ.
struct LineRules {
  // Whether what follows a final line feed, or an empty text, is a line even when it is empty.
  bool final_empty_line = false;
  CarriageReturn carriage_return = CarriageReturn::Kept;
};

// The pieces of `text` between line feeds, without the line feeds.
std::vector<std::string_view> text_lines(std::string_view text, LineRules rules = {});

// The words of `text` between runs of the characters in `blanks`.
std::vector<std::string_view> blank_separated_words(std::string_view text,
                                                    std::string_view blanks = kAsciiWhiteSpace);

// `text` without the characters in `blanks` at either end.
std::string_view trim_ascii(std::string_view text, std::string_view blanks = kAsciiWhiteSpace);

// ASCII lower case; other bytes unchanged.
std::string ascii_lower(std::string_view text);

// Whether `a` and `b` are the same text but for the case of ASCII letters.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// Whether `text` is one or more of the digits 0 to 9 and nothing else.
bool all_ascii_digits(std::string_view text);

// The value of one hexadecimal digit, in either case; -1 for any other character.
int hex_digit_value(char c);

}  // namespace hx::platform
