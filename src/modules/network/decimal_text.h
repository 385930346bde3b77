#pragma once
// Numbers as the Windows tools print them.

#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>
#include <system_error>

namespace hx::network {

// Decimal digits with at most one leading "+"; none for an empty text, a lone sign, any other
// character or a value too large for T.
template <std::unsigned_integral T>
std::optional<T> parse_unsigned_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  T value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace hx::network
