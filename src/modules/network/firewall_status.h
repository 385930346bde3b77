#pragma once
// The firewall's state as netsh reports it, and the switch for all its profiles at once.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "modules/network/network_records.h"

namespace hx::network {

struct ProfileStates {
  bool domain = false;
  bool private_ = false;
  bool public_ = false;
};

// The profiles whose State line reads on, from "advfirewall show allprofiles state". Output in
// another language matches no English word and reads as all off.
ProfileStates parse_profile_states(std::string_view output);

// "Domain", "Private", "Public" or "Unknown", from "advfirewall show currentprofile".
std::string parse_current_profile(std::string_view output);

// The rules of "advfirewall firewall show rule name=all", enabled or not.
std::uint32_t count_listed_rules(std::string_view output);

// Asks netsh for the profiles, the current profile and the number of rules, in that order.
[[nodiscard]] std::expected<FirewallStatus, std::string> read_firewall_status();

// Switches all three profiles on or off; answers `enabled` once netsh accepted it.
[[nodiscard]] std::expected<bool, std::string> switch_firewall(bool enabled);

}  // namespace hx::network
