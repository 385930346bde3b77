#pragma once
// The rules added while the program runs, by the id the addition answered: what lets a rule added
// here be removed again by that id. Held in memory only, so it is empty at every start, and
// only the newest 10,000 are kept.

#include <optional>
#include <string>

#include "modules/network/network_records.h"

namespace hx::network {

// Keeps a copy of the rule under its id.
void remember_added_rule(const FirewallRule& rule);
// The name of the rule added under `id`, if it is still kept.
[[nodiscard]] std::optional<std::string> added_rule_name(const std::string& id);
// Drops the rule kept under `id`; nothing happens when there is none.
void forget_added_rule(const std::string& id);

}  // namespace hx::network
