#pragma once
// Regular expressions for tests, compiled in this one unit: <regex> costs every unit that
// instantiates it several seconds of compile time.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hx::test {

// A version 4 UUID in lower case, as the program writes them.
inline constexpr const char* kUuidV4Pattern =
    "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";

// An ECMAScript pattern.
class TextPattern {
 public:
  explicit TextPattern(const std::string& pattern);

  // Whether the pattern matches the whole text.
  bool matches(const std::string& text) const;
  // The groups of a match of the whole text (0 is the whole text); none when it does not match.
  std::optional<std::vector<std::string>> groups(const std::string& text) const;
  // The text with every match replaced by `with`.
  std::string replace_all(const std::string& text, const std::string& with) const;

 private:
  struct Compiled;
  std::shared_ptr<const Compiled> compiled_;
};

// TextPattern(pattern).matches(text).
bool matches_pattern(const std::string& text, const std::string& pattern);

}  // namespace hx::test
