#include "platform/markup_text.h"

#include <array>

namespace hx::platform {

void append_with_entities(std::string& out, std::string_view text,
                          std::span<const CharacterEntity> entities) {
  // One lookup per byte: the entity of each replaced byte, or none.
  std::array<std::string_view, 256> of{};
  for (const auto& e : entities) of[static_cast<unsigned char>(e.character)] = e.entity;
  // Runs of unchanged bytes go over whole: most text holds few characters to replace.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto entity = of[static_cast<unsigned char>(text[i])];
    if (entity.empty()) continue;
    out.append(text.substr(run, i - run)).append(entity);
    run = i + 1;
  }
  out.append(text.substr(run));
}

std::string with_entities(std::string_view text, std::span<const CharacterEntity> entities) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  append_with_entities(out, text, entities);
  return out;
}

}  // namespace hx::platform
