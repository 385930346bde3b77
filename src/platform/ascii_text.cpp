/*
 * Splits, trims and compares text by single bytes, independent of the locale. The pieces returned
 * as string_view point into the caller's text, which must outlive them; only ascii_lower() makes a
 * copy. Both case functions fold through the same helper, so they agree on what a letter is.
 */
#include "platform/ascii_text.h"

#include <algorithm>

namespace hx::platform {
namespace {

// Unlike std::tolower, this ignores the C locale and is defined for negative char values, which
// bytes beyond ASCII can have.
char lower_letter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool drops_return(CarriageReturn rule, bool before_line_feed) {
  return rule == CarriageReturn::DroppedAtEveryLineEnd ||
         (rule == CarriageReturn::DroppedBeforeLineFeed && before_line_feed);
}

}  // namespace

std::vector<std::string_view> text_lines(std::string_view text, LineRules rules) {
  std::vector<std::string_view> lines;
  for (;;) {
    // Covers an empty text and the rest after a final line feed alike: "a\n" gives just "a" by
    // default, and "a" and "" with final_empty_line.
    if (text.empty() && !rules.final_empty_line) break;
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // At most one carriage return goes: "a\r\r\n" gives "a\r" under either dropping rule.
    if (drops_return(rules.carriage_return, end != std::string_view::npos) && line.ends_with('\r'))
      line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string_view> blank_separated_words(std::string_view text,
                                                    std::string_view blanks) {
  // A character at a time against the few blanks: the tables of /proc run to tens of thousands
  // of rows, where a search call per character would cost more than the rest of the reading.
  const auto is_blank = [blanks](char c) {
    return std::ranges::any_of(blanks, [c](char blank) { return blank == c; });
  };
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    // After trailing blanks both scans stop at the end with i equal to start, so no empty word is
    // added.
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

std::string_view trim_ascii(std::string_view text, std::string_view blanks) {
  const auto start = text.find_first_not_of(blanks);
  if (start == std::string_view::npos) return {};
  // A character outside the blanks exists by now, so the backward search finds one too: " ab " has
  // start 1 and last 2, which gives length 2.
  return text.substr(start, text.find_last_not_of(blanks) - start + 1);
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), lower_letter);
  return lower;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b,
                            [](char x, char y) { return lower_letter(x) == lower_letter(y); });
}

bool all_ascii_digits(std::string_view text) {
  // all_of is true for an empty range, hence the separate test.
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace hx::platform
