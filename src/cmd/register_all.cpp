/*
 * Fills one command registry by passing it by reference through the core areas and then the
 * feature modules. Each area's function adds its own commands, so this code knows only the areas
 * and not their command names, modes or arguments. The calls run one after another on the caller's
 * thread, and nothing is returned.
 */
#include "cmd/register_all.h"

#include "core/monitor/monitor_commands.h"
#include "core/score/score_commands.h"
#include "core/state/state_commands.h"
#include "core/storage/storage_commands.h"
#include "core/sysinfo/sysinfo_commands.h"
#include "ipc/registry.h"
#include "modules/agent/agent_commands.h"
#include "modules/app_control/app_control_commands.h"
#include "modules/compliance/compliance_commands.h"
#include "modules/encryption/encryption_commands.h"
#include "modules/flagship/flagship_commands.h"
#include "modules/history/history_commands.h"
#include "modules/isolation/isolation_commands.h"
#include "modules/management/management_commands.h"
#include "modules/network/network_commands.h"
#include "modules/plugins/plugins_commands.h"
#include "modules/reports/reports_commands.h"
#include "modules/scanner/scanner_commands.h"
#include "modules/security_hardening/security_hardening_commands.h"
#include "modules/service/service_commands.h"
#include "modules/tamper_detection/tamper_detection_commands.h"
#include "modules/vpn/vpn_commands.h"

namespace hx::cmd {

// The one list of command areas. A new module adds its line here and nowhere else.
void register_all_commands(ipc::Registry& registry) {
  // Inside hx::cmd, the qualifiers core, scanner and so on resolve to sibling namespaces under hx,
  // which is why no hx:: prefix is needed.
  core::register_state_commands(registry);
  core::register_storage_commands(registry);
  // Registering computes no score: the area hands over function addresses, and settings and uptime
  // are read when a command runs.
  core::register_score_commands(registry);
  core::register_sysinfo_commands(registry);
  // This adds the start, stop and status commands only; monitoring itself begins when the start
  // command is called.
  core::register_monitor_commands(registry);
  scanner::register_scanner_commands(registry);
  encryption::register_encryption_commands(registry);
  agent::register_agent_commands(registry);
  vpn::register_vpn_commands(registry);
  management::register_management_commands(registry);
  network::register_network_commands(registry);
  flagship::register_flagship_commands(registry);
  history::register_history_commands(registry);
  service::register_service_commands(registry);
  reports::register_reports_commands(registry);
  compliance::register_compliance_commands(registry);
  plugins::register_plugins_commands(registry);
  app_control::register_app_control_commands(registry);
  security_hardening::register_security_hardening_commands(registry);
  isolation::register_isolation_commands(registry);
  tamper_detection::register_tamper_detection_commands(registry);
}

}  // namespace hx::cmd
