/*
 * Connects the network module's functions to the command names callers use. Each entry gives the
 * name, the mode, the argument names and a handler. Asynchronous handlers wrap their work in a job
 * for the blocking pool, while synchronous ones call the function directly and return its result.
 */
#include "modules/network/network_commands.h"

#include <string>

#include "ipc/registry.h"
#include "modules/network/connections.h"
#include "modules/network/domain_trust.h"
#include "modules/network/firewall_export.h"
#include "modules/network/firewall_rule_changes.h"
#include "modules/network/firewall_rule_listing.h"
#include "modules/network/firewall_status.h"
#include "modules/network/little_snitch.h"
#include "modules/network/network_stats.h"
#include "modules/network/new_firewall_rule.h"

namespace hx::network {

void register_network_commands(ipc::Registry& registry) {
  using ipc::Mode;
  // The asynchronous commands hand all their netsh and /proc work to the blocking pool as one job.
  using ipc::on_blocking_pool;
  registry.add("get_firewall_status", Mode::Async, {},
               [] { return on_blocking_pool(read_firewall_status); });
  // The flag is captured by value, so the job does not depend on the handler's parameter still
  // existing when it runs.
  registry.add("toggle_firewall", Mode::Async, {"enabled"}, [](bool enabled) {
    return on_blocking_pool([=] { return switch_firewall(enabled); });
  });
  registry.add("get_firewall_rules", Mode::Async, {},
               [] { return on_blocking_pool(parse_netsh_rules); });
  // Only the inner rule is moved into the job; the wrapper around it is needed just for receiving
  // the argument.
  registry.add("add_firewall_rule", Mode::Async, {"rule"}, [](NewFirewallRule added) {
    return on_blocking_pool([rule = std::move(added.rule)] { return add_netsh_rule(rule); });
  });
  registry.add("remove_firewall_rule", Mode::Async, {"ruleId"}, [](RuleText rule_id) {
    return on_blocking_pool([=] { return remove_firewall_rule(rule_id); });
  });
  // The argument names stand in the order of the handler's parameters: "ruleName" goes with
  // `rule_name`, "enabled" with the flag. Change both together.
  registry.add("toggle_firewall_rule", Mode::Async, {"ruleName", "enabled"},
               [](RuleText rule_name, bool enabled) {
                 return on_blocking_pool([=] { return toggle_firewall_rule(rule_name, enabled); });
               });
  // Export and import run within the handler itself, so their results are ready when it returns.
  registry.add("export_firewall_rules", Mode::Sync, {"filePath"},
               [](RuleText file_path) { return export_firewall_rules(file_path); });
  registry.add(
      "import_firewall_rules", Mode::Sync, {"filePath", "merge"},
      [](RuleText file_path, bool merge) { return import_firewall_rules(file_path, merge); });
  // Connections, traffic and the Little Snitch companion.
  registry.add("get_network_connections", Mode::Async, {},
               [] { return on_blocking_pool(get_connections); });
  registry.add("get_network_stats", Mode::Async, {},
               [] { return on_blocking_pool(get_network_stats_blocking); });
  // These four take no arguments and use no pool job, so the plain function serves as the handler.
  registry.add("get_little_snitch_status", Mode::Sync, {}, &get_little_snitch_status);
  registry.add("get_little_snitch_rules", Mode::Sync, {}, &get_little_snitch_rules);
  registry.add("export_little_snitch_profile", Mode::Sync, {}, &export_little_snitch_profile);
  registry.add("get_little_snitch_domain_trust", Mode::Sync, {}, &get_little_snitch_domain_trust);
}

}  // namespace hx::network
