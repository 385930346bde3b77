#pragma once

namespace hx::ipc {
class Registry;
}

namespace hx::app_control {

// check_app_signature, get_process_chain, verify_application, get_app_control_status,
// add_to_allowlist, add_to_denylist
void register_app_control_commands(ipc::Registry& registry);

}  // namespace hx::app_control
