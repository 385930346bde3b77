#include "modules/security_hardening/log_masking.h"

#include <array>
#include <cstddef>
#include <optional>

#include "platform/ascii_text.h"

namespace hx::security_hardening {
namespace {

// Longest first where one begins another, so "password" is taken before "pass".
constexpr std::array<std::string_view, 10> kSecretWords{
    "password", "passwd", "pwd",           "pass", "token",
    "secret",   "key",    "authorization", "auth", "credential"};
constexpr std::array<std::string_view, 3> kAuthSchemes{"bearer", "basic", "digest"};
constexpr std::array<std::string_view, 8> kSecretKeyWords{"pass", "pwd",  "token",      "secret",
                                                          "key",  "auth", "credential", "cookie"};
constexpr std::string_view kMask = "***";

// Whether `word` (lower case) starts at `at` in `text`, in any letter case.
bool matches_folded(std::string_view text, std::size_t at, std::string_view word) {
  return at <= text.size() && text.size() - at >= word.size() &&
         platform::equal_ignoring_ascii_case(text.substr(at, word.size()), word);
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

bool ends_value(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\v':
    case '\f':
    case '&':
    case ';':
    case ',':
      return true;
    default:
      return false;
  }
}

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size() && is_blank(text[at])) ++at;
  return at;
}

// An authorization scheme and the blanks after it, at `at`: where its credential starts.
std::optional<std::size_t> after_scheme(std::string_view text, std::size_t at) {
  for (auto scheme : kAuthSchemes) {
    auto end = at + scheme.size();
    if (matches_folded(text, at, scheme) && end < text.size() && is_blank(text[end])) {
      return skip_blanks(text, end);
    }
  }
  return std::nullopt;
}

// A secret word with its separator at `at`: where the value starts.
std::optional<std::size_t> after_marker(std::string_view text, std::size_t at) {
  for (auto word : kSecretWords) {
    if (!matches_folded(text, at, word)) continue;
    auto next = at + word.size();
    if (next < text.size() && (text[next] == '"' || text[next] == '\'')) ++next;
    next = skip_blanks(text, next);
    if (next < text.size() && (text[next] == ':' || text[next] == '=')) {
      auto value = skip_blanks(text, next + 1);
      return after_scheme(text, value).value_or(value);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::size_t> after_marker_or_bearer(std::string_view text, std::size_t at) {
  if (auto value = after_marker(text, at)) return value;
  if (matches_folded(text, at, kAuthSchemes[0])) return after_scheme(text, at);
  return std::nullopt;
}

// The end of the value that starts at `from`. A bare value also ends where another marker
// starts (even at once), so that a secret glued to a value before it is still found.
std::size_t value_end(std::string_view text, std::size_t from) {
  if (from < text.size() && (text[from] == '"' || text[from] == '\'')) {
    auto closing = text.find(text[from], from + 1);
    return closing == std::string_view::npos ? text.size() : closing + 1;
  }
  auto end = from;
  while (end < text.size() && !ends_value(text[end]) && !after_marker_or_bearer(text, end)) {
    ++end;
  }
  return end;
}

}  // namespace

std::string mask_message(std::string_view message) {
  std::string masked;
  masked.reserve(message.size());
  std::size_t at = 0;
  while (at < message.size()) {
    auto value = after_marker_or_bearer(message, at);
    if (!value) {
      masked.push_back(message[at++]);
      continue;
    }
    masked.append(message.substr(at, *value - at)).append(kMask);
    at = value_end(message, *value);
  }
  return masked;
}

std::map<std::string, std::string> mask_metadata(
    const std::map<std::string, std::string>& metadata) {
  std::map<std::string, std::string> masked;
  for (const auto& [key, value] : metadata) {
    const std::string folded_key = platform::ascii_lower(key);
    bool names_secret = false;
    for (auto word : kSecretKeyWords)
      names_secret = names_secret || folded_key.find(word) != std::string::npos;
    masked.emplace(key, names_secret ? std::string(kMask) : mask_message(value));
  }
  return masked;
}

}  // namespace hx::security_hardening
