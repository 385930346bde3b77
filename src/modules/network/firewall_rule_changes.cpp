/*
 * Builds netsh commands that add, delete or switch firewall rules and turns their outcome into a
 * result or an error text. Each operation checks its input, runs netsh, then looks at both the
 * start failure and the exit code. Adding records the rule in the shared cache, and removal
 * depends on that record to get from an id to a name.
 */
#include "modules/network/firewall_rule_changes.h"

#include "core/text/uuid.h"
#include "modules/network/firewall_netsh.h"
#include "modules/network/firewall_rule_cache.h"
#include "modules/network/firewall_rule_checks.h"
#include "platform/ascii_text.h"
#include "platform/clock.h"
#include "platform/time_text.h"

namespace hx::network {
namespace {

constexpr const char* kAddFailed = "Failed to add firewall rule: ";
constexpr const char* kRemoveFailed = "Failed to remove firewall rule: ";
constexpr const char* kToggleFailed = "Failed to toggle firewall rule: ";

bool is_inbound(const std::string& direction) {
  return platform::equal_ignoring_ascii_case(direction, "inbound");
}

void add_word(std::vector<std::string>& words, const char* key,
              const std::optional<std::string>& value) {
  if (value) words.push_back(key + *value);
}

}  // namespace

// An enabled rule "Web" with direction "Inbound", action "allow", protocol "TCP" and local port
// "443" gives, after the four command words, name=Web dir=in action=allow protocol=TCP
// localport=443 enable=yes. Any direction other than "inbound", in whatever case, becomes dir=out.
std::vector<std::string> add_rule_words(const FirewallRule& rule) {
  std::vector<std::string> words = {"advfirewall",
                                    "firewall",
                                    "add",
                                    "rule",
                                    "name=" + rule.name,
                                    is_inbound(rule.direction) ? "dir=in" : "dir=out",
                                    "action=" + rule.action};
  // Without a protocol word netsh applies the rule to any protocol. The comparison is exact, so
  // only lower-case "any" is left out.
  if (rule.protocol != "any") words.push_back("protocol=" + rule.protocol);
  add_word(words, "localport=", rule.local_port);
  add_word(words, "remoteport=", rule.remote_port);
  add_word(words, "remoteip=", rule.remote_address);
  add_word(words, "program=", rule.application);
  if (!rule.description.empty()) words.push_back("description=" + rule.description);
  words.push_back(rule.enabled ? "enable=yes" : "enable=no");
  return words;
}

std::expected<FirewallRule, std::string> add_netsh_rule(FirewallRule rule,
                                                        platform::ToolRunner& runner) {
  // Replaces whatever id and time the caller passed in, so a rule read from an export file gets a
  // fresh identity.
  rule.id = core::new_uuid_string();
  rule.created_at = platform::to_rfc3339_offset(platform::clock().now());
  if (auto checked = check_firewall_rule(rule); !checked)
    return std::unexpected(kAddFailed + checked.error());
  auto ran = run_netsh(add_rule_words(rule), runner);
  if (!ran) return std::unexpected(kAddFailed + ran.error());
  if (ran->exit_code != 0)
    return std::unexpected(kAddFailed + ran->err + " " + ran->out +
                           std::string(kAdministratorNote));
  // Reached only after netsh reported success, so a refused rule leaves no entry. When the runner
  // is a batch that later fails to finish, the import takes the entry out again.
  remember_added_rule(rule);
  return rule;
}

std::expected<bool, std::string> remove_firewall_rule(const std::string& rule_id) {
  // The id exists only in this program and netsh knows rules by name, so an id that is no longer
  // kept ends here before anything runs.
  auto name = added_rule_name(rule_id);
  if (!name) return std::unexpected("Rule not found in cache. Please provide the rule name.");
  if (auto checked = check_firewall_rule_name(*name); !checked)
    return std::unexpected(kRemoveFailed + checked.error());
  auto ran = run_netsh({"advfirewall", "firewall", "delete", "rule", "name=" + *name});
  if (!ran) return std::unexpected(kRemoveFailed + ran.error());
  if (ran->exit_code != 0)
    return std::unexpected(kRemoveFailed + ran->err + std::string(kAdministratorNote));
  // Comes last so that a failed deletion keeps the entry and the same id can be tried again.
  forget_added_rule(rule_id);
  return true;
}

std::expected<bool, std::string> toggle_firewall_rule(const std::string& rule_name, bool enabled) {
  if (auto checked = check_firewall_rule_name(rule_name); !checked)
    return std::unexpected(kToggleFailed + checked.error());
  // The words before "new" select the rules and those after it give the values to set.
  auto ran = run_netsh({"advfirewall", "firewall", "set", "rule", "name=" + rule_name, "new",
                        enabled ? "enable=yes" : "enable=no"});
  if (!ran) return std::unexpected(kToggleFailed + ran.error());
  if (ran->exit_code != 0)
    return std::unexpected(kToggleFailed + ran->err + std::string(kAdministratorNote));
  return enabled;
}

}  // namespace hx::network
