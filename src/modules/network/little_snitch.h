#pragma once
// The Little Snitch companion: a recommended rule set (built-in rules plus a deny rule for each
// unrecognised remote address of the live connections) and its export as a Little Snitch rule
// group, which the user carries to a Mac. Nothing here talks to Little Snitch.

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "modules/network/connection_records.h"
#include "modules/network/little_snitch_records.h"

namespace hx::network {

inline constexpr std::size_t kBuiltinRuleCount = 19;

LittleSnitchStatus get_little_snitch_status();

// "lsr-" and the number with at least three digits: "lsr-001", "lsr-1000".
std::string little_snitch_rule_id(std::size_t number);

// The built-in rules, then one deny rule per distinct remote address of `connections` that the
// registry does not know (the loopback and unspecified addresses left out), for its first
// connection.
std::vector<LittleSnitchRule> little_snitch_rules_for(
    const std::vector<NetworkConnection>& connections);
// The same for the live connections; the built-in rules alone when they cannot be listed.
std::vector<LittleSnitchRule> get_little_snitch_rules();

// The rule-group document of `rules`: pretty-printed JSON, members in the order Little Snitch
// documents them, non-ASCII text as UTF-8, no final line break.
[[nodiscard]] std::expected<std::string, std::string> rule_group_document(
    const std::vector<LittleSnitchRule>& rules);
[[nodiscard]] std::expected<LittleSnitchProfile, std::string> little_snitch_profile(
    const std::vector<LittleSnitchRule>& rules, std::string created_at);
// The profile of the live rules, made now.
[[nodiscard]] std::expected<LittleSnitchProfile, std::string> export_little_snitch_profile();

}  // namespace hx::network
