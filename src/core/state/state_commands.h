#pragma once

namespace hx::ipc {
class Registry;
}

namespace hx::core {

// get_settings, toggle_module, update_settings, get_threat_alerts, get_recent_activity
void register_state_commands(ipc::Registry& registry);

}  // namespace hx::core
