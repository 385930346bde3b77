#include "core/text/uuid.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/random.h"

namespace hx::core {

std::string new_uuid_string() {
  std::array<std::byte, 16> bytes;
  platform::random_source().fill(bytes);
  // RFC 4122: version 4 in the high nibble of byte 6, variant 10xx in the top bits of byte 8.
  bytes[6] = (bytes[6] & std::byte{0x0f}) | std::byte{0x40};
  bytes[8] = (bytes[8] & std::byte{0x3f}) | std::byte{0x80};

  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    const auto value = std::to_integer<std::uint8_t>(bytes[i]);
    text.push_back(kHex[value >> 4]);
    text.push_back(kHex[value & 0x0f]);
  }
  return text;
}

}  // namespace hx::core
