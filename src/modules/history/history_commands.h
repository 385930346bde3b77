#pragma once

namespace hx::ipc {
class Registry;
}

namespace hx::history {

// get_threat_history, add_threat_event, get_threat_stats, get_edr_timeline
void register_history_commands(ipc::Registry& registry);

}  // namespace hx::history
