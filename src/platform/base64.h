#pragma once
// Standard Base64 with padding (RFC 4648, section 4).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hx::platform {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// The bytes of a text in canonical Base64: a multiple of four characters of the standard
// alphabet, padded with "=", unused bits zero, nothing else (no blanks, no line ends). None for
// any other text.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace hx::platform
