#pragma once
// Text written into HTML or XML: chosen characters replaced by their entities.

#include <span>
#include <string>
#include <string_view>

namespace hx::platform {

struct CharacterEntity {
  char character;
  std::string_view entity;  // "&amp;"
};

// `text` with each character of `entities` replaced by its entity, everything else as it was.
std::string with_entities(std::string_view text, std::span<const CharacterEntity> entities);
// The same, appended to `out`.
void append_with_entities(std::string& out, std::string_view text,
                          std::span<const CharacterEntity> entities);

}  // namespace hx::platform
