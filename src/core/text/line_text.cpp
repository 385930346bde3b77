/*
 * Copies a text byte by byte, escaping as it goes.
 */
#include "core/text/line_text.h"

#include <fmt/format.h>

namespace hx::core {

std::string escape_control_characters(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up would otherwise compare below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f)
      escaped += fmt::format("\\x{:02x}", byte);
    else
      escaped.push_back(c);
  }
  return escaped;
}

}  // namespace hx::core
