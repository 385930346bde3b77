#pragma once
// What a rule text must not be before it becomes a netsh word. netsh reads the name "all" as
// every rule, and a double quote or a line break changes how the words of its command line are
// split or how its listing reads, so such texts never reach it.

#include <expected>
#include <string>
#include <string_view>

#include "modules/network/network_records.h"

namespace hx::network {

// Fails with why `name` may not name a rule ("the field `name` is empty", ...).
[[nodiscard]] std::expected<void, std::string> check_firewall_rule_name(std::string_view name);

// Fails with why the rule may not be added: its name as above, or the first of its texts that
// becomes a netsh word and holds a double quote or a control character.
[[nodiscard]] std::expected<void, std::string> check_firewall_rule(const FirewallRule& rule);

}  // namespace hx::network
