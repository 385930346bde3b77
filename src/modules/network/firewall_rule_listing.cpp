/*
 * Turns netsh's text listing into rule records. The command's output and one timestamp go to the
 * parser, which works line by line: a "Rule Name:" line stores the rule in progress and begins the
 * next, and the lines after it fill in that rule's fields. Since a rule is stored only when
 * another begins or the text ends, the last one needs its own step after the loop.
 */
#include "modules/network/firewall_rule_listing.h"

#include <optional>

#include "core/text/tool_text.h"
#include "core/text/unicode_text.h"
#include "core/text/uuid.h"
#include "modules/network/firewall_netsh.h"
#include "platform/clock.h"
#include "platform/time_text.h"

namespace hx::network {
namespace {

// The value after `label` when the line starts with it: the label taken off as often as it
// stands there, then trimmed.
std::optional<std::string_view> labelled(std::string_view line, std::string_view label) {
  // No value means the line has another label, while a label with nothing behind it gives an empty
  // value. "Enabled:Enabled: Yes" gives "Yes".
  if (!line.starts_with(label)) return std::nullopt;
  while (line.starts_with(label)) line.remove_prefix(label.size());
  return core::trim_unicode_space(line);
}

// netsh writes "Any" for a port, address or program that is not limited.
void read_limit(std::optional<RuleText>& field, std::string_view value) {
  // An unset field is how a record says "no limit", so "Any" is not stored as text.
  if (value != "Any") field = std::string(value);
}

// The values set here stand wherever the listing has no line for a field: a block with only a name
// reads as an enabled inbound allow rule for any protocol.
FirewallRule new_listed_rule(std::string_view name, const std::string& listed_at) {
  FirewallRule rule;
  rule.id = core::new_uuid_string();
  rule.name = std::string(name);
  rule.enabled = true;
  rule.direction = "inbound";
  rule.action = "allow";
  rule.protocol = "any";
  rule.created_at = listed_at;
  return rule;
}

void read_field(FirewallRule& rule, std::string_view line) {
  if (auto value = labelled(line, "Enabled:")) {
    rule.enabled = core::unicode_lower(*value) == "yes";
  } else if (auto value = labelled(line, "Direction:")) {
    // Only "in" is looked for, so "In" gives inbound and other text, such as "Out", gives
    // outbound. The action below works the same way, with block as the fallback.
    rule.direction = core::unicode_lower(*value).contains("in") ? "inbound" : "outbound";
  } else if (auto value = labelled(line, "Action:")) {
    rule.action = core::unicode_lower(*value).contains("allow") ? "allow" : "block";
  } else if (auto value = labelled(line, "Protocol:")) {
    rule.protocol = core::unicode_lower(*value);
  } else if (auto value = labelled(line, "LocalPort:")) {
    read_limit(rule.local_port, *value);
  } else if (auto value = labelled(line, "RemotePort:")) {
    read_limit(rule.remote_port, *value);
  } else if (auto value = labelled(line, "RemoteIP:")) {
    read_limit(rule.remote_address, *value);
  } else if (auto value = labelled(line, "Program:")) {
    read_limit(rule.application, *value);
  } else if (auto value = labelled(line, "Description:")) {
    rule.description = std::string(*value);
  }
}

}  // namespace

std::vector<FirewallRule> parse_rule_listing(std::string_view output,
                                             const std::string& listed_at) {
  std::vector<FirewallRule> rules;
  std::optional<FirewallRule> current;
  for (std::string_view raw : core::text_lines(output, core::kToolOutputLinesNoFinalEmpty)) {
    // The rule begun when the list filled up is dropped with the rest.
    if (rules.size() >= kMaxListedRules) return rules;
    const std::string_view line = core::trim_unicode_space(raw);
    if (auto name = labelled(line, "Rule Name:")) {
      // The moved-from rule is replaced on the next line, so it is not read again.
      if (current) rules.push_back(std::move(*current));
      current = new_listed_rule(*name, listed_at);
    } else if (current) {
      read_field(*current, line);
    }
  }
  // The size test matters when the 51st name line is the last line: it stores the 50th rule, the
  // loop ends before its own limit test runs again, and the 51st must still be left out.
  if (current && rules.size() < kMaxListedRules) rules.push_back(std::move(*current));
  return rules;
}

std::expected<std::vector<FirewallRule>, std::string> parse_netsh_rules() {
  auto listed =
      run_netsh({"advfirewall", "firewall", "show", "rule", "name=all", "status=enabled"});
  if (!listed) return std::unexpected("Failed to get firewall rules: " + listed.error());
  return parse_rule_listing(listed->out, platform::to_rfc3339_offset(platform::clock().now()));
}

}  // namespace hx::network
