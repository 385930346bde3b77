#include "platform/base64.h"

#include <array>
#include <cstdint>

#include <fmt/format.h>

namespace hx::platform {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr std::uint8_t kNotInAlphabet = 0xff;

constexpr std::array<std::uint8_t, 256> decoding_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kNotInAlphabet);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  return table;
}

constexpr auto kDecoding = decoding_table();

std::uint8_t sextet(char c) {
  return kDecoding[static_cast<unsigned char>(c)];
}

std::string invalid_character(char c, std::size_t offset) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte > 0x20 && byte < 0x7f)
    return fmt::format("invalid character '{}' at offset {}", c, offset);
  return fmt::format("invalid byte 0x{:02X} at offset {}", byte, offset);
}

// The characters before the padding, or the reason the text is not Base64 of that shape.
[[nodiscard]] std::expected<std::string_view, std::string> data_characters(std::string_view text) {
  std::size_t padding_at = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == kPad) {
      if (padding_at == text.size()) padding_at = i;
      continue;
    }
    if (sextet(c) == kNotInAlphabet) return std::unexpected(invalid_character(c, i));
    if (padding_at != text.size())
      return std::unexpected(fmt::format("misplaced padding at offset {}", padding_at));
  }
  // A last group of two or three characters takes two or one "=" to make four.
  const std::size_t padding = text.size() - padding_at;
  const std::size_t last_group = padding_at % 4;
  const std::size_t needed = last_group == 0 ? 0 : 4 - last_group;
  if (last_group == 1 && padding == 0)
    return std::unexpected(fmt::format("invalid length {}", text.size()));
  if (last_group == 1 || (last_group == 0 && padding > 0))
    return std::unexpected(fmt::format("misplaced padding at offset {}", padding_at));
  if (padding < needed) return std::unexpected("missing padding");
  if (padding > needed)
    return std::unexpected(fmt::format("misplaced padding at offset {}", padding_at + needed));
  return text.substr(0, padding_at);
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group =
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
        static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) text.push_back(kAlphabet[(group >> shift) & 0x3f]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2)
      group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    text.push_back(kAlphabet[(group >> 18) & 0x3f]);
    text.push_back(kAlphabet[(group >> 12) & 0x3f]);
    text.push_back(rest == 2 ? kAlphabet[(group >> 6) & 0x3f] : kPad);
    text.push_back(kPad);
  }
  return text;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  return base64_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  auto data = data_characters(text);
  if (!data) return std::unexpected(std::move(data.error()));
  std::string bytes;
  bytes.reserve(data->size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int held = 0;
  for (const char c : *data) {
    bits = (bits << 6) | sextet(c);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes.push_back(static_cast<char>((bits >> held) & 0xff));
    }
  }
  // The bits left over below the last whole byte must be zero, or two texts would read the same.
  if ((bits & ((1u << held) - 1)) != 0) return std::unexpected("non-zero padding bits");
  return bytes;
}

}  // namespace hx::platform
