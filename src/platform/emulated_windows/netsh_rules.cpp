// "advfirewall firewall show|add|delete|set rule": the rules of the emulated state.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/emulated_windows/netsh_commands.h"
#include "platform/emulated_windows/netsh_firewall_area.h"

namespace hx::platform::emulated_windows::netsh {
namespace {

std::string rule_block(const Rule& rule) {
  std::string text = line("Rule Name:", rule.name) + std::string(70, '-') + "\r\n";
  text += line("Enabled:", rule.enabled ? "Yes" : "No");
  text += line("Direction:", rule.direction);
  text += line("Profiles:", rule.profiles);
  text += line("Grouping:", rule.grouping);
  text += line("LocalIP:", rule.local_ip);
  text += line("RemoteIP:", rule.remote_ip);
  text += line("Protocol:", rule.protocol);
  // The type and code table goes under an empty label, which line pads to the full 38 blanks, so
  // both rows start in the value column.
  if (!rule.icmp_type.empty()) {
    std::string type = rule.icmp_type;
    // Eight is the offset of "Code" in the heading, so a type of "8" gets seven blanks and its
    // code lands under that word. A type of eight or more characters still gets one blank.
    type.resize(std::max<std::size_t>(8, type.size() + 1), ' ');
    text += line("", "Type    Code") + line("", type + rule.icmp_code);
  }
  // For other protocols the port fields may still hold the defaults of Rule, so the test is on the
  // protocol and not on whether the fields are empty.
  if (shows_ports(rule.protocol)) {
    text += line("LocalPort:", rule.local_port);
    text += line("RemotePort:", rule.remote_port);
  }
  text += line("Edge traversal:", rule.edge_traversal);
  text += line("Action:", rule.action);
  return text + std::string(kNewLine);
}

// The rules that a name ("all": every rule) and an optional direction select.
bool selected(const Rule& rule, const Params& params) {
  // Dereferences without a check: callers must have passed valid_selection first, which rejects
  // parameters without a name.
  const std::string& name = *param(params, "name");
  // The word "all" is looked for in the request, not in the rule, so "delete rule name=all"
  // without a direction selects the whole list.
  if (ascii_lower(name) != "all" && !equal_ignoring_ascii_case(rule.name, name)) return false;
  if (const std::string* dir = param(params, "dir"))
    return equal_ignoring_ascii_case(rule.direction, *dir);
  return true;
}

// Must run before selected, which relies on the name being there. A missing dir is fine, but one
// that read_direction can't read fails the whole command.
bool valid_selection(const Params& params) {
  const std::string* dir = param(params, "dir");
  return param(params, "name") && (!dir || read_direction(*dir));
}

// The rule that "add rule" describes, or none when a value is not valid.
[[nodiscard]] std::optional<Rule> described_rule(const Params& params) {
  // Starts from the defaults of Rule, so a parameter that is absent leaves its field as it was.
  // The caller must have checked that name, dir and action are present, since the next lines
  // dereference them.
  Rule rule;
  rule.name = *param(params, "name");
  auto direction = read_direction(*param(params, "dir"));
  auto action = read_action(*param(params, "action"));
  if (rule.name.empty() || !direction || !action) return std::nullopt;
  rule.direction = *direction;
  rule.action = *action;
  // Has to be settled before the port check further down, which looks at rule.protocol to decide
  // whether localport and remoteport are allowed.
  if (const std::string* value = param(params, "protocol")) {
    auto protocol = read_protocol(*value);
    if (!protocol) return std::nullopt;
    rule.protocol = protocol->name;
    rule.icmp_type = protocol->icmp_type;
    rule.icmp_code = protocol->icmp_code;
  }
  // One row ties a parameter to the field it fills and the reader that checks it. The lambdas
  // capture nothing, so they convert to the plain function pointer while fixing the local or
  // remote flag.
  struct Limit {
    const char* key;
    std::string* field;
    std::optional<std::string> (*read)(std::string_view);
  };
  const Limit limits[] = {
      {"localport", &rule.local_port, [](std::string_view v) { return read_ports(v, true); }},
      {"remoteport", &rule.remote_port, [](std::string_view v) { return read_ports(v, false); }},
      {"localip", &rule.local_ip, [](std::string_view v) { return read_addresses(v, false); }},
      {"remoteip", &rule.remote_ip, [](std::string_view v) { return read_addresses(v, true); }},
      {"profile", &rule.profiles, read_profiles},
  };
  for (const Limit& limit : limits) {
    const std::string* value = param(params, limit.key);
    if (!value) continue;
    auto read = limit.read(*value);
    if (!read) return std::nullopt;
    *limit.field = *read;
  }
  // Ports are a property of TCP and UDP only.
  if (!shows_ports(rule.protocol) && (param(params, "localport") || param(params, "remoteport")))
    return std::nullopt;
  if (const std::string* enable = param(params, "enable")) {
    auto yes = yes_no(*enable);
    if (!yes) return std::nullopt;
    rule.enabled = *yes == "Yes";
  }
  if (const std::string* program = param(params, "program")) {
    // An empty program is refused, whereas an empty description is accepted as it is.
    if (program->empty()) return std::nullopt;
    rule.program = *program;
  }
  if (const std::string* description = param(params, "description"))
    rule.description = *description;
  return rule;
}

// Applies the "new" values to a rule; false when one is not valid.
[[nodiscard]] bool apply_changes(Rule& rule, const Params& changes) {
  // Writes as it goes, so a bad value leaves the changes before it in place. With "enable=no
  // action=x" the rule is already disabled when false comes back, which is why set_rules tries the
  // changes on a probe first.
  for (const auto& [key, value] : changes) {
    if (key == "enable") {
      auto yes = yes_no(value);
      if (!yes) return false;
      rule.enabled = *yes == "Yes";
    } else if (key == "action") {
      auto action = read_action(value);
      if (!action) return false;
      rule.action = *action;
    } else if (key == "name") {
      if (value.empty()) return false;
      rule.name = value;
    } else {
      // Takes whatever key is left as the description. This holds because set_rules lets through
      // no keys but name, action, description and enable; a new key there needs its own branch
      // here.
      rule.description = value;
    }
  }
  return true;
}

}  // namespace

// Reads the area without changing it, and so asks for no elevation. An unknown key or bad value
// gets the "not valid" text with the usage, a missing name the usage alone.
Reply show_rules(const StateDocument& area, const Params& params) {
  if (!only_keys(params, {"name", "dir", "status"})) return not_valid(kShowUsage);
  if (!param(params, "name")) return usage(kShowUsage);
  const std::string* status = param(params, "status");
  const std::string wanted = status ? ascii_lower(*status) : "";
  if (!valid_selection(params) || (status && wanted != "enabled" && wanted != "disabled"))
    return not_valid(kShowUsage);
  std::string text(kNewLine);
  std::size_t shown = 0;
  for (const Rule& rule : rules_of(area)) {
    // With status=disabled the right side is false, so an enabled rule differs from it and is
    // skipped; with status=enabled it is the other way round.
    if (!selected(rule, params) || (status && rule.enabled != (wanted == "enabled"))) continue;
    text += rule_block(rule);
    ++shown;
  }
  if (shown == 0) return {1, std::string(kNoMatch)};
  return {0, text + std::string(kDone)};
}

// Parameters are checked before elevation, so a malformed command gets its usage even without
// rights. Names need not be unique: adding the same one twice stores two rules, and a later delete
// by that name takes both.
Reply add_rule(StateDocument& document, const Params& params) {
  if (!only_keys(params, {"name", "dir", "action", "protocol", "localport", "remoteport", "localip",
                          "remoteip", "program", "description", "enable", "profile"}))
    return not_valid(kAddUsage);
  if (!param(params, "name") || !param(params, "dir") || !param(params, "action"))
    return usage(kAddUsage);
  auto rule = described_rule(params);
  if (!rule) return not_valid(kAddUsage);
  if (!document["elevated"].get<bool>()) return {1, std::string(kElevation)};
  firewall_area(document)["rules"].push_back(rule_json(*rule));
  return {0, std::string(kDone)};
}

Reply delete_rules(StateDocument& document, const Params& params) {
  if (!only_keys(params, {"name", "dir"})) return not_valid(kDeleteUsage);
  if (!param(params, "name")) return usage(kDeleteUsage);
  if (!valid_selection(params)) return not_valid(kDeleteUsage);
  if (!document["elevated"].get<bool>()) return {1, std::string(kElevation)};
  StateDocument& area = firewall_area(document);
  // Sorts the rules into those to keep, in their old order, and a count of the rest. The stored
  // list is replaced after the loop, and not at all when nothing matched.
  std::vector<Rule> kept;
  std::size_t deleted = 0;
  for (Rule& rule : rules_of(area)) {
    if (selected(rule, params))
      ++deleted;
    else
      kept.push_back(std::move(rule));
  }
  if (deleted == 0) return {1, "\r\n" + std::string(kNoMatch) + "\r\n"};
  store_rules(area, kept);
  return {0, "\r\nDeleted " + std::to_string(deleted) + " rule(s).\r\n" + std::string(kDone)};
}

// The first word "new" splits the command: what stands before it selects rules, what follows
// changes them. In "name=Web dir=in new enable=no" the first two words select and the last one
// disables.
Reply set_rules(StateDocument& document, std::span<const std::string> words) {
  // Compares the whole word, so a value such as "name=new" doesn't split the command.
  const auto is_new = [](const std::string& word) { return ascii_lower(word) == "new"; };
  const auto at_new = std::ranges::find_if(words, is_new);
  if (at_new == words.end()) return usage(kSetUsage);
  auto params = read_params({words.begin(), at_new});
  auto changes = read_params({at_new + 1, words.end()});
  // Empty changes mean that "new" was the last word, which is refused and not treated as an update
  // that does nothing.
  if (!params || !changes || changes->empty() || !only_keys(*params, {"name", "dir"}) ||
      !only_keys(*changes, {"name", "action", "description", "enable"}))
    return not_valid(kSetUsage);
  if (!param(*params, "name")) return usage(kSetUsage);
  // A throwaway rule takes the changes first, so a bad value is reported before elevation is
  // checked or a stored rule is touched.
  Rule probe;
  if (!valid_selection(*params) || !apply_changes(probe, *changes)) return not_valid(kSetUsage);
  if (!document["elevated"].get<bool>()) return {1, std::string(kElevation)};
  StateDocument& area = firewall_area(document);
  std::vector<Rule> rules = rules_of(area);
  std::size_t updated = 0;
  for (Rule& rule : rules) {
    // Tested before the changes are applied, so a rename can't affect whether the same rule is
    // selected.
    if (!selected(rule, *params)) continue;
    (void)apply_changes(rule, *changes);  // valid: the probe took the same changes
    ++updated;
  }
  if (updated == 0) return {1, "\r\n" + std::string(kNoMatch) + "\r\n"};
  store_rules(area, rules);
  return {0, "\r\nUpdated " + std::to_string(updated) + " rule(s).\r\n" + std::string(kDone)};
}

}  // namespace hx::platform::emulated_windows::netsh
