#include "platform/markup_text.h"

#include <array>

namespace hx::platform {

std::string with_entities(std::string_view text, std::span<const CharacterEntity> entities) {
  // One lookup per byte: the entity of each replaced byte, or none.
  std::array<std::string_view, 256> of{};
  for (const auto& e : entities) of[static_cast<unsigned char>(e.character)] = e.entity;
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    const auto entity = of[static_cast<unsigned char>(c)];
    if (entity.empty()) {
      out += c;
    } else {
      out += entity;
    }
  }
  return out;
}

}  // namespace hx::platform
