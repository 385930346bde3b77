#pragma once

namespace hx::ipc {
class Registry;
}

namespace hx::network {

// get_firewall_status, toggle_firewall, get_firewall_rules, add_firewall_rule,
// remove_firewall_rule, toggle_firewall_rule, export_firewall_rules, import_firewall_rules,
// get_network_connections, get_network_stats, get_little_snitch_status, get_little_snitch_rules,
// export_little_snitch_profile, get_little_snitch_domain_trust
void register_network_commands(ipc::Registry& registry);

}  // namespace hx::network
