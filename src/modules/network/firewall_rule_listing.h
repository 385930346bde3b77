#pragma once
// The firewall's rules as netsh lists them.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "modules/network/network_records.h"

namespace hx::network {

// The most rules a listing answers.
inline constexpr std::size_t kMaxListedRules = 50;

// The rules of an "advfirewall firewall show rule" output, in its order, at most
// kMaxListedRules: each with a new id and `listed_at` as its creation time. Lines before the
// first "Rule Name:" and lines of no known label are passed over; output in another language
// gives no rules.
std::vector<FirewallRule> parse_rule_listing(std::string_view output, const std::string& listed_at);

// Asks netsh for the enabled rules and reads them as above.
[[nodiscard]] std::expected<std::vector<FirewallRule>, std::string> parse_netsh_rules();

}  // namespace hx::network
