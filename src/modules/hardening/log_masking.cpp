/*
 * Replaces secret values in log messages and metadata with a fixed mask. A message is scanned from
 * left to right: where a marker matches, the marker is copied as written, the mask follows and the
 * scan jumps to the end of the value; elsewhere one character is copied. Metadata is judged by key
 * first, and a value whose key holds no secret word goes through the same message scan.
 */
#include "modules/hardening/log_masking.h"

#include <array>
#include <cstddef>

namespace hx::hardening {
namespace {

constexpr std::array<std::string_view, 4> kMaskedMarkers{"password=", "token=", "key=", "secret="};
constexpr std::array<std::string_view, 5> kSecretKeyWords{"password", "passwd", "token", "secret",
                                                          "key"};
constexpr std::string_view kMask = "***";

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `word` (lower case) starts at `at` in `text`, in any letter case.
bool matches_folded(std::string_view text, std::size_t at, std::string_view word) {
  // Needs `at` <= text.size(), which both callers keep; a larger one would wrap the unsigned
  // subtraction.
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (ascii_lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

bool contains_folded(std::string_view text, std::string_view word) {
  for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
    if (matches_folded(text, at, word)) return true;
  }
  return false;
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

// The end of the value that starts at `from`.
std::size_t value_end(std::string_view text, std::size_t from) {
  // The closing quote must be the same character as the opening one, so separators inside the
  // quotes belong to the value: in token="a b" the result is the position just after the second
  // quote.
  if (from < text.size() && (text[from] == '"' || text[from] == '\'')) {
    auto closing = text.find(text[from], from + 1);
    return closing == std::string_view::npos ? text.size() : closing + 1;
  }
  auto end = from;
  while (end < text.size() && !ends_value(text[end])) ++end;
  return end;
}

std::size_t marker_length_at(std::string_view text, std::size_t at) {
  for (auto marker : kMaskedMarkers) {
    if (matches_folded(text, at, marker)) return marker.size();
  }
  return 0;
}

}  // namespace

std::string mask_message(std::string_view message) {
  std::string masked;
  masked.reserve(message.size());
  std::size_t at = 0;
  while (at < message.size()) {
    auto marker = marker_length_at(message, at);
    if (marker == 0) {
      masked.push_back(message[at++]);
      continue;
    }
    // Taken from the message, not from the marker table, so the writer's letter case survives.
    masked.append(message.substr(at, marker)).append(kMask);
    // The separator itself is not skipped: "token=ab&x=1" resumes at '&' and becomes
    // "token=***&x=1".
    at = value_end(message, at + marker);
  }
  return masked;
}

std::map<std::string, std::string> mask_metadata(
    const std::map<std::string, std::string>& metadata) {
  std::map<std::string, std::string> masked;
  for (const auto& [key, value] : metadata) {
    bool names_secret = false;
    for (auto word : kSecretKeyWords) names_secret = names_secret || contains_folded(key, word);
    masked.emplace(key, names_secret ? std::string(kMask) : mask_message(value));
  }
  return masked;
}

}  // namespace hx::hardening
