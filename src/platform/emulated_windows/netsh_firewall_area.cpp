/*
 * Translates between the JSON of the firewall area and Rule values. firewall_area comes first: it
 * seeds or repairs the area so that "rules" is an array, which rules_of then indexes without
 * checking. A change to the rules loads them all, edits the vector and stores it whole; the
 * functions work only on the document in memory, and saving is left to the caller.
 */
#include "platform/emulated_windows/netsh_firewall_area.h"

#include <algorithm>

namespace hx::platform::emulated_windows::netsh {
namespace {

// A rule of the state; a member missing or of the wrong kind keeps its default.
Rule rule_from_json(const StateDocument& json) {
  Rule rule;
  auto text = [&](const char* key, std::string& field) {
    if (json.contains(key) && json[key].is_string()) field = json[key].get<std::string>();
  };
  text("name", rule.name);
  if (json.contains("enabled") && json["enabled"].is_boolean())
    rule.enabled = json["enabled"].get<bool>();
  text("direction", rule.direction);
  text("action", rule.action);
  text("protocol", rule.protocol);
  text("icmp_type", rule.icmp_type);
  text("icmp_code", rule.icmp_code);
  text("local_port", rule.local_port);
  text("remote_port", rule.remote_port);
  text("local_ip", rule.local_ip);
  text("remote_ip", rule.remote_ip);
  text("program", rule.program);
  text("description", rule.description);
  text("profiles", rule.profiles);
  text("grouping", rule.grouping);
  text("edge_traversal", rule.edge_traversal);
  return rule;
}

}  // namespace

// The keys must match those in rule_from_json. A key renamed on one side only would make that
// member fall back to its default on the next read, without an error.
StateDocument rule_json(const Rule& rule) {
  return StateDocument{{"name", rule.name},
                       {"enabled", rule.enabled},
                       {"direction", rule.direction},
                       {"action", rule.action},
                       {"protocol", rule.protocol},
                       {"icmp_type", rule.icmp_type},
                       {"icmp_code", rule.icmp_code},
                       {"local_port", rule.local_port},
                       {"remote_port", rule.remote_port},
                       {"local_ip", rule.local_ip},
                       {"remote_ip", rule.remote_ip},
                       {"program", rule.program},
                       {"description", rule.description},
                       {"profiles", rule.profiles},
                       {"grouping", rule.grouping},
                       {"edge_traversal", rule.edge_traversal}};
}

StateDocument& firewall_area(StateDocument& document) {
  // An area of the wrong kind is replaced as a whole by the seed.
  if (!document.contains(kArea) || !document[kArea].is_object()) document[kArea] = seeded_area();
  StateDocument& area = document[kArea];
  // An area that exists but has no usable list gets an empty one, not the shipped rules.
  if (!area.contains("rules") || !area["rules"].is_array()) area["rules"] = StateDocument::array();
  return area;
}

std::vector<Rule> rules_of(const StateDocument& area) {
  std::vector<Rule> rules;
  for (const auto& json : area["rules"]) {
    // Elements that are not objects are left out, so storing the result also removes them from the
    // area.
    if (json.is_object()) rules.push_back(rule_from_json(json));
  }
  return rules;
}

void store_rules(StateDocument& area, const std::vector<Rule>& rules) {
  // Starts from an empty array so that deleted rules disappear; the order of the vector becomes
  // the order in the state.
  area["rules"] = StateDocument::array();
  for (const Rule& rule : rules) area["rules"].push_back(rule_json(rule));
}

// A profile counts as on only when its switch is present and is the boolean true; a missing or
// wrongly typed one reads as off.
bool profile_on(const StateDocument& area, std::string_view profile) {
  const std::string key(profile);
  return area.contains("profiles") && area["profiles"].is_object() &&
         area["profiles"].contains(key) && area["profiles"][key].is_boolean() &&
         area["profiles"][key].get<bool>();
}

std::string current_profile(const StateDocument& area) {
  const std::string current = area.value("current_profile", std::string("Public"));
  // The comparison is case-sensitive: "Private" is kept, while "private" or an unknown name
  // becomes "Public".
  return std::ranges::find(kProfileNames, current) != std::end(kProfileNames) ? current : "Public";
}

}  // namespace hx::platform::emulated_windows::netsh
