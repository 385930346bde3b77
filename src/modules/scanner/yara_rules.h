#pragma once
// CustomYaraRules: the rules the user added, and one summary entry per initialisation of the
// built-in rules, in the order they came; kept in memory only, so every start of the program
// begins with an empty list. Behind one reader/writer lock; nothing else is locked while it is
// held.

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "modules/scanner/scanner_records.h"

namespace hx::scanner {

// How many entries the list holds at the most; a full list refuses the next with "The YARA rule
// list is full: it holds at most 10000 rules" (a rule of the user's never goes on its own).
inline constexpr std::size_t kMaxYaraRules = 10'000;

// Appends `rule` once it is known not to break a scan. Refused, with "YARA compilation error: "
// and why, when its id or a string identifier is not an identifier; when, with a condition and a
// string, its text compiled on its own is not exactly that rule (one rule, of its id, neither
// global nor private, importing no module) or does not scan 1 MiB of zero bytes within 1 s ("rule
// is too slow to scan"); or when it takes part in scans (enabled, with a string, not the summary
// id) and does not compile together with the stored rules that take part. A refused rule leaves
// the list unchanged.
[[nodiscard]] std::expected<void, std::string> add_yara_rule(YaraRule rule);

// Compiles the built-in rules, with the list locked for writing, and appends their summary
// entry; the compilation error otherwise, or the refusal of a full list.
[[nodiscard]] std::expected<void, std::string> initialize_yara_rules();

// A copy of the whole list.
std::vector<YaraRule> get_yara_rules();

// The sources of the rules that take part in scans, joined in list order; empty when none does.
std::string custom_yara_source();

}  // namespace hx::scanner
