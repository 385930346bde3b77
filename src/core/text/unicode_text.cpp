#include "core/text/unicode_text.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

#include "core/text/unicode_tables.h"

namespace hx::core {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The bytes of one code point in `text` at `i`: `valid` bytes long when well-formed, or else the
// length of the ill-formed part that one replacement character stands for.
struct Sequence {
  std::size_t length;
  bool valid;
  char32_t code_point;
};

Sequence next_sequence(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) return {1, true, lead};
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return {1, false, 0};
  }
  char32_t code_point = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= text.size()) return {k, false, 0};
    unsigned char next = byte(i + k);
    bool in_range = k == 1 ? (next >= low && next <= high) : (next & 0xC0) == 0x80;
    if (!in_range) return {k, false, 0};
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return {length, true, code_point};
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The process's own locale may be "C", which knows no case beyond ASCII.
locale_t unicode_ctype() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

char32_t lower_code_point(char32_t c) {
  locale_t locale = unicode_ctype();
  if (locale == locale_t{}) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

char32_t upper_code_point(char32_t c) {
  locale_t locale = unicode_ctype();
  if (locale == locale_t{}) return c;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), locale));
}

// The full mapping where it is longer than one code point, else nothing.
std::optional<std::string_view> long_upper(char32_t c) {
  const auto& table = unicode_tables::kLongUpper;
  auto found = std::ranges::lower_bound(table, c, {}, &unicode_tables::LongUpper::code_point);
  if (found == table.end() || found->code_point != c) return std::nullopt;
  return found->upper;
}

// The one full lower-case mapping that is longer than the simple one the C library knows.
std::optional<std::string_view> long_lower(char32_t c) {
  if (c == 0x130) return "i\xCC\x87";
  return std::nullopt;
}

struct CaseMapping {
  char ascii_from;  // the first letter of the ASCII case that changes
  char ascii_to;
  std::optional<std::string_view> (*longer)(char32_t);
  char32_t (*simple)(char32_t);
};

std::string mapped_case(std::string_view valid_utf8, const CaseMapping& mapping) {
  std::string out;
  out.reserve(valid_utf8.size());
  for (std::size_t i = 0; i < valid_utf8.size();) {
    Sequence sequence = next_sequence(valid_utf8, i);
    i += sequence.length;
    if (!sequence.valid) {
      out.append(kReplacement);
    } else if (sequence.code_point < 0x80) {
      const char c = static_cast<char>(sequence.code_point);
      const bool changes = c >= mapping.ascii_from && c <= mapping.ascii_from + 25;
      out += changes ? static_cast<char>(c - mapping.ascii_from + mapping.ascii_to) : c;
    } else if (auto longer = mapping.longer(sequence.code_point)) {
      out.append(*longer);
    } else {
      append_utf8(out, mapping.simple(sequence.code_point));
    }
  }
  return out;
}

// The UTF-8 forms of the white space characters beyond ASCII (Unicode's White_Space property).
constexpr std::array<std::string_view, 19> kWideSpaces = {
    "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a",
    "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};

bool is_ascii_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The length of the white space character that `text` begins (or, `at_end`, ends) with; 0 if none.
std::size_t space_length(std::string_view text, bool at_end) {
  if (text.empty()) return 0;
  if (is_ascii_space(at_end ? text.back() : text.front())) return 1;
  for (std::string_view space : kWideSpaces) {
    if (at_end ? text.ends_with(space) : text.starts_with(space)) return space.size();
  }
  return 0;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    Sequence sequence = next_sequence(text, i);
    if (!sequence.valid) return false;
    i += sequence.length;
  }
  return true;
}

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    Sequence sequence = next_sequence(text, i);
    if (sequence.valid) {
      out.append(text.substr(i, sequence.length));
    } else {
      out.append(kReplacement);
    }
    i += sequence.length;
  }
  return out;
}

std::string display_text(const std::filesystem::path& path) {
  return lossy_utf8(path.native());
}

std::string unicode_lower(std::string_view valid_utf8) {
  return mapped_case(valid_utf8, CaseMapping{'A', 'a', &long_lower, &lower_code_point});
}

std::string unicode_upper(std::string_view valid_utf8) {
  return mapped_case(valid_utf8, CaseMapping{'a', 'A', &long_upper, &upper_code_point});
}

bool is_unicode_numeric(char32_t code_point) {
  const auto& table = unicode_tables::kNumeric;
  auto after =
      std::ranges::upper_bound(table, code_point, {}, &unicode_tables::CodePointRange::first);
  return after != table.begin() && code_point <= std::prev(after)->last;
}

std::string_view skip_leading(std::string_view utf8, bool (*take)(char32_t)) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    Sequence sequence = next_sequence(utf8, i);
    if (!sequence.valid || !take(sequence.code_point)) break;
    i += sequence.length;
  }
  return utf8.substr(i);
}

std::string_view trim_unicode_space(std::string_view utf8) {
  while (std::size_t n = space_length(utf8, false)) utf8.remove_prefix(n);
  while (std::size_t n = space_length(utf8, true)) utf8.remove_suffix(n);
  return utf8;
}

std::string_view utf8_prefix(std::string_view utf8, std::size_t max_bytes) {
  if (utf8.size() <= max_bytes) return utf8;
  std::size_t cut = max_bytes;
  // A continuation byte at the cut belongs to the character before it.
  while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
  return utf8.substr(0, cut);
}

}  // namespace hx::core
