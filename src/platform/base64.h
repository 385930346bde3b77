#pragma once
// Base64 of RFC 4648 (standard alphabet, "=" padding), read strictly: a text has exactly one
// reading or is refused with the reason.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace hx::platform {

std::string base64_encode(std::string_view bytes);
std::string base64_encode(std::span<const std::uint8_t> bytes);

// Base64 of bytes that arrive in pieces, written as they come: the same text as base64_encode of
// the pieces joined.
class Base64Writer {
 public:
  // Room for the text of `bytes` bytes in all, made at once rather than grown.
  void reserve(std::size_t bytes);
  void append(std::string_view bytes);
  std::string finish() &&;

 private:
  std::string text_;
  std::string carried_;  // the last one or two bytes, not yet a whole group of three
};

// Refuses characters outside the alphabet (white space and line breaks included), a length that
// is not a whole number of four-character groups, missing or misplaced padding, and padding bits
// that are not zero. The reason names the fault and, where there is one, its offset.
[[nodiscard]] std::expected<std::string, std::string> base64_decode(std::string_view text);

// What base64_decode would say of the text, without decoding it: the decoded size, or the same
// reason.
[[nodiscard]] std::expected<std::size_t, std::string> base64_check(std::string_view text);

}  // namespace hx::platform
