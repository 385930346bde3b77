#pragma once
// The checksum of a rule-export file's rules.

#include <span>
#include <string>

#include "modules/network/network_records.h"

namespace hx::network {

// SipHash-1-3 under an all-zero key over each rule's name, action and direction, each followed
// by the byte FF; written in lower-case hexadecimal without leading zeros. Only those three
// fields and the order of the rules count.
std::string rules_checksum(std::span<const FirewallRule> rules);

}  // namespace hx::network
