#pragma once
// Adding, removing and switching firewall rules through netsh. Every rule text reaches netsh as
// one word of its argument vector, after the checks of firewall_rule_checks.h.

#include <expected>
#include <string>
#include <vector>

#include "modules/network/network_records.h"
#include "platform/tool_runner.h"

namespace hx::network {

// The words of "advfirewall firewall add rule" for the rule, in netsh's order.
std::vector<std::string> add_rule_words(const FirewallRule& rule);

// Gives the rule a new id and creation time, creates it through netsh run by `runner` and keeps
// it, so that it can be removed by that id; answers the rule as created.
[[nodiscard]] std::expected<FirewallRule, std::string> add_netsh_rule(
    FirewallRule rule, platform::ToolRunner& runner = platform::tool_runner());

// Deletes the rule added under `rule_id` since the program started; answers true.
[[nodiscard]] std::expected<bool, std::string> remove_firewall_rule(const std::string& rule_id);

// Switches every rule of that name on or off; answers `enabled`.
[[nodiscard]] std::expected<bool, std::string> toggle_firewall_rule(const std::string& rule_name,
                                                                    bool enabled);

}  // namespace hx::network
