#pragma once
// Turning a user's rule into YARA source, and what a matching rule's metadata says of its
// severity.
//
// A user's fields are written so that each stays what it is: the id and the string identifiers
// must be identifiers, and a pattern is always written as literal text. Only the condition is
// the user's own YARA code.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/state/threat_severity.h"
#include "modules/scanner/scanner_records.h"
#include "modules/scanner/yara_engine.h"

namespace hx::scanner {

// The id of the summary entry that stands for the built-in rules in the rule list.
inline constexpr std::string_view kBuiltinRulesId = "BUILTIN_RULES";

// Fails with "YARA compilation error: " and why, naming the field, when the id is not a YARA
// identifier (a letter or "_", then letters, digits and "_", at most 128 in all, no keyword) or a
// string identifier is not "$" followed by at most 128 letters, digits and "_".
[[nodiscard]] std::expected<void, std::string> check_rule_fields(const YaraRule& rule);

// A pattern as the inside of a YARA text string that matches exactly its bytes: "\" as "\\",
// '"' as '\"', and every byte outside printable ASCII as "\xHH".
std::string escape_yara_text(std::string_view pattern);

// The rule's source: "rule {id} {\n  strings:\n", one line per string (four spaces,
// identifier, " = ", the quoted pattern, " nocase" when a modifier is exactly "nocase"), then
// "  condition:\n    {condition}\n}\n". The caller has checked the fields.
std::string render_yara_rule(const YaraRule& rule);

// Enabled, with at least one string, and not the summary entry.
bool takes_part_in_scans(const YaraRule& rule);

// The first "severity" entry decides when it is text: "low" and "info" are low, "high" high,
// "critical" critical, any other text medium; no such entry, or one that is not text, is medium.
core::ThreatSeverity severity_of(const std::vector<YaraMeta>& metadata);

}  // namespace hx::scanner
