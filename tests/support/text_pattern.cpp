/*
 * Wraps std::regex behind a type defined only here. Copies of a TextPattern share one immutable
 * compiled expression, and a malformed pattern throws std::regex_error from the constructor.
 */
#include "support/text_pattern.h"

#include <regex>

namespace hx::test {

struct TextPattern::Compiled {
  std::regex expression;
};

TextPattern::TextPattern(const std::string& pattern)
    : compiled_(std::make_shared<const Compiled>(Compiled{std::regex(pattern)})) {}

bool TextPattern::matches(const std::string& text) const {
  return std::regex_match(text, compiled_->expression);
}

std::optional<std::vector<std::string>> TextPattern::groups(const std::string& text) const {
  std::smatch match;
  if (!std::regex_match(text, match, compiled_->expression)) return std::nullopt;
  std::vector<std::string> groups;
  // A group that took no part gives an empty string: "(a)(b)?" on "a" yields "a", "a", "".
  for (const auto& group : match) groups.push_back(group.str());
  return groups;
}

std::string TextPattern::replace_all(const std::string& text, const std::string& with) const {
  // Sequences such as $1 and $& in `with` are expanded.
  return std::regex_replace(text, compiled_->expression, with);
}

bool matches_pattern(const std::string& text, const std::string& pattern) {
  return TextPattern(pattern).matches(text);
}

}  // namespace hx::test
