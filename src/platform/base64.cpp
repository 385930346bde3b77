#include "platform/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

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

// The two characters of every twelve bits.
constexpr std::array<std::array<char, 2>, 4096> pair_table() {
  std::array<std::array<char, 2>, 4096> table{};
  for (std::size_t i = 0; i < table.size(); ++i)
    table[i] = {kAlphabet[i >> 6], kAlphabet[i & 0x3f]};
  return table;
}

constexpr auto kPairs = pair_table();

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

// Writes the text of whole groups of three bytes to `out`, twelve bits (two characters) at a
// time: an answer of megabytes (audio) is encoded at least as fast as by the system's own tool.
void write_groups(const unsigned char* in, std::size_t groups, char* out) {
  for (std::size_t g = 0; g < groups; ++g, in += 3, out += 4) {
    const std::uint32_t group = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
    std::memcpy(out, kPairs[group >> 12].data(), 2);
    std::memcpy(out + 2, kPairs[group & 0xfff].data(), 2);
  }
}

// Appends the text of the whole groups at the start of `bytes` and answers how many bytes it took.
std::size_t append_groups(std::string& text, std::string_view bytes) {
  const std::size_t groups = bytes.size() / 3;
  const std::size_t had = text.size();
  if (text.capacity() < had + groups * 4)
    text.reserve(std::max(had + groups * 4, text.capacity() * 2));
  text.resize_and_overwrite(had + groups * 4, [&](char* out, std::size_t length) {
    write_groups(reinterpret_cast<const unsigned char*>(bytes.data()), groups, out + had);
    return length;
  });
  return groups * 3;
}

}  // namespace

void Base64Writer::reserve(std::size_t bytes) {
  text_.reserve((bytes + 2) / 3 * 4);
}

void Base64Writer::append(std::string_view bytes) {
  if (!carried_.empty()) {
    const std::size_t taken = std::min(bytes.size(), 3 - carried_.size());
    carried_.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    if (carried_.size() < 3) return;
    append_groups(text_, carried_);
    carried_.clear();
  }
  bytes.remove_prefix(append_groups(text_, bytes));
  carried_.assign(bytes);
}

std::string Base64Writer::finish() && {
  if (!carried_.empty()) {
    const auto* in = reinterpret_cast<const unsigned char*>(carried_.data());
    std::uint32_t group = std::uint32_t{in[0]} << 16;
    if (carried_.size() == 2) group |= std::uint32_t{in[1]} << 8;
    text_ += kAlphabet[group >> 18];
    text_ += kAlphabet[(group >> 12) & 0x3f];
    text_ += carried_.size() == 2 ? kAlphabet[(group >> 6) & 0x3f] : kPad;
    text_ += kPad;
    carried_.clear();
  }
  return std::move(text_);
}

std::string base64_encode(std::string_view bytes) {
  Base64Writer writer;
  writer.reserve(bytes.size());
  writer.append(bytes);
  return std::move(writer).finish();
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  return base64_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::expected<std::size_t, std::string> base64_check(std::string_view text) {
  auto data = data_characters(text);
  if (!data) return std::unexpected(std::move(data.error()));
  // A last group of two or three characters leaves four or two bits below its last whole byte.
  constexpr std::uint8_t kLeftOver[] = {0, 0, 0xF, 0x3};
  const std::size_t last_group = data->size() % 4;
  if (last_group != 0 && (sextet(data->back()) & kLeftOver[last_group]) != 0)
    return std::unexpected("non-zero padding bits");
  return data->size() / 4 * 3 + (last_group == 0 ? 0 : last_group - 1);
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
