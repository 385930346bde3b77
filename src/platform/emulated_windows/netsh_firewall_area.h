#pragma once
// The emulated netsh's area of the emulated state, "firewall": the profiles' switches, the
// current profile and the rules, seeded on first use with a fresh Windows installation's rules.

#include <string>
#include <string_view>
#include <vector>

#include "platform/emulated_windows/state.h"

namespace hx::platform::emulated_windows::netsh {

inline constexpr const char* kArea = "firewall";
inline constexpr std::string_view kProfileNames[] = {"Domain", "Private", "Public"};
inline constexpr std::string_view kAll = "Domain,Private,Public";

struct Rule {
  std::string name;
  bool enabled = true;
  std::string direction = "In";
  std::string action = "Allow";
  std::string protocol = "Any";
  std::string icmp_type;  // ICMP rules only
  std::string icmp_code;
  std::string local_port = "Any";
  std::string remote_port = "Any";
  std::string local_ip = "Any";
  std::string remote_ip = "Any";
  std::string program;  // none when empty
  std::string description;
  std::string profiles = std::string(kAll);
  std::string grouping;
  std::string edge_traversal = "No";
};

StateDocument rule_json(const Rule& rule);

// The area as a fresh Windows installation has it.
StateDocument seeded_area();

// The area, seeded when it is missing or is not an object.
StateDocument& firewall_area(StateDocument& document);

std::vector<Rule> rules_of(const StateDocument& area);
void store_rules(StateDocument& area, const std::vector<Rule>& rules);

bool profile_on(const StateDocument& area, std::string_view profile);
std::string current_profile(const StateDocument& area);

}  // namespace hx::platform::emulated_windows::netsh
