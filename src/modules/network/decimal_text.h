#pragma once
// Numbers as the Windows tools print them.

#include <concepts>
#include <optional>
#include <string_view>

#include "core/text/tool_text.h"

namespace hx::network {

// Decimal digits with at most one leading "+"; none for an empty text, a lone sign, any other
// character or a value too large for T.
template <std::unsigned_integral T>
[[nodiscard]] std::optional<T> parse_unsigned_decimal(std::string_view text) {
  return core::plain_decimal<T>(text);
}

}  // namespace hx::network
