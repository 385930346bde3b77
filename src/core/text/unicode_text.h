#pragma once
// UTF-8 text as file names and tools give it: checking it, showing it, lower-casing it for
// matching, and trimming its white space.

#include <filesystem>
#include <string>
#include <string_view>

namespace hx::core {

bool is_valid_utf8(std::string_view text);

// The text with each ill-formed part replaced by U+FFFD, as a path is shown to the user.
std::string lossy_utf8(std::string_view text);

// A path as the user is shown it: its bytes as lossy UTF-8.
std::string display_text(const std::filesystem::path& path);

// Unicode lower case of valid UTF-8 text, with the full mappings (U+0130 becomes "i\u0307").
std::string unicode_lower(std::string_view valid_utf8);

// Unicode upper case of valid UTF-8 text, with the full mappings ("ß" becomes "SS").
std::string unicode_upper(std::string_view valid_utf8);

// Whether the code point is numeric: Unicode's general categories Nd, Nl and No ("7", "٣", "½",
// "Ⅻ").
bool is_unicode_numeric(char32_t code_point);

// The text after its longest leading run of well-formed code points that `take` accepts.
std::string_view skip_leading(std::string_view utf8, bool (*take)(char32_t));

// The text without Unicode white space (the White_Space property) at either end.
std::string_view trim_unicode_space(std::string_view utf8);
// The text cut to at most `max_bytes`, never inside a character.
std::string_view utf8_prefix(std::string_view utf8, std::size_t max_bytes);

}  // namespace hx::core
