#include "modules/flagship/flagship_commands.h"

#include <string>

#include "ipc/bounded.h"
#include "ipc/registry.h"
#include "modules/flagship/attack_surface.h"
#include "modules/flagship/playbook_audit.h"
#include "modules/flagship/playbook_catalogue.h"
#include "modules/flagship/playbook_run.h"
#include "modules/flagship/rule_packs.h"
#include "modules/flagship/target_checks.h"

namespace hx::flagship {

// All synchronous: the tools they wait for answer quickly, and each has a time-out. The texts a
// caller hands them are kept in the audit trail or answered back, so their readers bound them.
void register_flagship_commands(ipc::Registry& registry) {
  using ipc::Mode;
  using Text = ipc::Bounded<std::string, kMaxTargetBytes>;
  registry.add("get_autonomous_response_playbooks", Mode::Sync, {}, &playbook_catalogue);
  registry.add("get_playbook_audit_trail", Mode::Sync, {}, &playbook_audit_trail);
  registry.add("execute_playbook", Mode::Sync, {"playbookId", "target"},
               [](Text playbook_id, Text target) { return execute_playbook(playbook_id, target); });
  registry.add("run_autonomous_response_dry_run", Mode::Sync, {"playbookId", "target"},
               [](Text playbook_id, Text target) {
                 return run_autonomous_response_dry_run(playbook_id, target);
               });
  registry.add("get_attack_surface_snapshot", Mode::Sync, {}, &attack_surface_snapshot);
  registry.add("refresh_attack_surface_snapshot", Mode::Sync, {}, &attack_surface_snapshot);
  registry.add("get_signed_rule_pack_status", Mode::Sync, {}, &signed_rule_pack_status);
  registry.add("verify_rule_pack_signature", Mode::Sync, {"packId"},
               [](Text pack_id) { return verify_rule_pack_signature(pack_id); });
}

}  // namespace hx::flagship
