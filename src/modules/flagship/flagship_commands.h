#pragma once

namespace hx::ipc {
class Registry;
}

namespace hx::flagship {

// get_autonomous_response_playbooks, get_playbook_audit_trail, execute_playbook,
// run_autonomous_response_dry_run, get_attack_surface_snapshot, refresh_attack_surface_snapshot,
// get_signed_rule_pack_status, verify_rule_pack_signature
void register_flagship_commands(ipc::Registry& registry);

}  // namespace hx::flagship
