/*
 * Checks the fields of a user's rule, writes the rule as YARA source, and turns a matching rule's
 * metadata into a severity. The check has to come before rendering, because the renderer pastes
 * the id, the string identifiers and the condition in unchanged and escapes only the patterns.
 * Nothing here keeps state between calls.
 */
#include "modules/scanner/yara_rule_source.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

namespace hx::scanner {
namespace {

// Counted without the dollar sign, so a string identifier may be 129 characters long in all.
constexpr std::size_t kMaxIdentifierLength = 128;

// Every word the YARA 4 language reserves, also those that later versions added, so that a
// stored rule stays valid when the library is updated.
constexpr std::string_view kKeywords[] = {
    "all",       "and",         "any",      "ascii",     "at",         "base64",  "base64wide",
    "condition", "contains",    "defined",  "endswith",  "entrypoint", "false",   "filesize",
    "for",       "fullword",    "global",   "icontains", "iendswith",  "iequals", "import",
    "in",        "include",     "int16",    "int16be",   "int32",      "int32be", "int8",
    "int8be",    "istartswith", "matches",  "meta",      "nocase",     "none",    "not",
    "of",        "or",          "private",  "rule",      "startswith", "strings", "them",
    "true",      "uint16",      "uint16be", "uint32",    "uint32be",   "uint8",   "uint8be",
    "wide",      "with",        "xor"};

// Spelled-out ASCII ranges do not depend on the locale, and bytes of 0x80 and above fail them.
bool is_word_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool all_word_characters(std::string_view text) {
  return std::all_of(text.begin(), text.end(), is_word_character);
}

// The empty check comes first because front() needs a character. Keywords are compared with case:
// "rule" is refused, "Rule" passes.
bool is_rule_identifier(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdentifierLength) return false;
  if (id.front() >= '0' && id.front() <= '9') return false;
  if (!all_word_characters(id)) return false;
  return std::find(std::begin(kKeywords), std::end(kKeywords), id) == std::end(kKeywords);
}

// A lone "$" passes, as the remainder is empty; YARA reads it as an anonymous string.
bool is_string_identifier(std::string_view identifier) {
  return identifier.starts_with('$') && identifier.size() <= kMaxIdentifierLength + 1 &&
         all_word_characters(identifier.substr(1));
}

// A field as the error names it: JSON-like quoting keeps line breaks and quotes visible.
std::string shown(std::string_view text) {
  return '"' + escape_yara_text(text) + '"';
}

}  // namespace

// Stops at the first bad field. The id is checked first, so the message about a string can name
// the rule without quoting it. The condition is not looked at here; its errors surface when the
// source is compiled.
std::expected<void, std::string> check_rule_fields(const YaraRule& rule) {
  if (!is_rule_identifier(rule.id))
    return std::unexpected(fmt::format(
        "YARA compilation error: id {} is not a rule identifier (a letter or \"_\", then "
        "letters, digits or \"_\", at most 128, not a keyword)",
        shown(rule.id)));
  for (const auto& string : rule.strings) {
    if (!is_string_identifier(string.identifier))
      return std::unexpected(fmt::format(
          "YARA compilation error: string identifier {} of rule {} is not \"$\" followed by "
          "at most 128 letters, digits or \"_\"",
          shown(string.identifier), rule.id));
  }
  return {};
}

std::string escape_yara_text(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size());
  for (char c : pattern) {
    // A plain char may be negative for bytes above 0x7F; the unsigned value gives the two hex
    // digits. A line feed becomes \x0A, and the two UTF-8 bytes of "é" become \xC3\xA9.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte > 0x7E) {
      out += fmt::format("\\x{:02X}", byte);
    } else {
      out += c;
    }
  }
  return out;
}

std::string render_yara_rule(const YaraRule& rule) {
  // Doubled braces are fmt's way to write a literal one. A rule without strings would get an empty
  // strings section, which YARA rejects; takes_part_in_scans() turns such rules away.
  std::string source = fmt::format("rule {} {{\n  strings:\n", rule.id);
  for (const auto& string : rule.strings) {
    // Modifiers other than "nocase" are dropped from the source.
    const bool nocase = std::find(string.modifiers.begin(), string.modifiers.end(), "nocase") !=
                        string.modifiers.end();
    source += fmt::format("    {} = \"{}\"{}\n", string.identifier,
                          escape_yara_text(string.pattern), nocase ? " nocase" : "");
  }
  source += fmt::format("  condition:\n    {}\n}}\n", rule.condition);
  return source;
}

bool takes_part_in_scans(const YaraRule& rule) {
  return rule.enabled && !rule.strings.empty() && rule.id != kBuiltinRulesId;
}

core::ThreatSeverity severity_of(const std::vector<YaraMeta>& metadata) {
  auto entry = std::find_if(metadata.begin(), metadata.end(),
                            [](const YaraMeta& meta) { return meta.key == "severity"; });
  // The end test must precede the dereference. Later "severity" entries are not consulted, even
  // when the first holds a number.
  if (entry == metadata.end() || !entry->text) return core::ThreatSeverity::Medium;
  const auto& text = *entry->text;
  // The comparison is exact, so "High" falls through to medium.
  if (text == "low" || text == "info") return core::ThreatSeverity::Low;
  if (text == "high") return core::ThreatSeverity::High;
  if (text == "critical") return core::ThreatSeverity::Critical;
  return core::ThreatSeverity::Medium;
}

}  // namespace hx::scanner
