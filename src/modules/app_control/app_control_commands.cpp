#include "modules/app_control/app_control_commands.h"

#include <cstdint>
#include <string>

#include "ipc/bounded.h"
#include "ipc/registry.h"
#include "modules/app_control/app_control_state.h"
#include "modules/app_control/app_verification.h"
#include "modules/app_control/authenticode.h"
#include "modules/app_control/process_chain.h"

namespace hx::app_control {

// All synchronous: each tool they wait for has a time-out.
void register_app_control_commands(ipc::Registry& registry) {
  using ipc::Mode;
  // Paths and hashes are read up to this many bytes: verdicts keep the path, failures show both.
  using Text = ipc::Bounded<std::string, 4096>;
  registry.add("check_app_signature", Mode::Sync, {"path"},
               [](Text path) { return check_app_signature(path); });
  registry.add("get_process_chain", Mode::Sync, {"pid"},
               [](std::uint32_t pid) { return get_process_chain(pid); });
  registry.add("verify_application", Mode::Sync, {"path"},
               [](Text path) { return verify_application(path); });
  registry.add("get_app_control_status", Mode::Sync, {}, &get_app_control_status);
  registry.add("add_to_allowlist", Mode::Sync, {"hash"},
               [](Text hash) { return add_to_allowlist(hash); });
  registry.add("add_to_denylist", Mode::Sync, {"hash"},
               [](Text hash) { return add_to_denylist(hash); });
}

}  // namespace hx::app_control
