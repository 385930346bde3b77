#pragma once

namespace hx::ipc {
class Registry;
}

namespace hx::core {

// start_real_time_monitoring, stop_real_time_monitoring, get_monitoring_status
void register_monitor_commands(ipc::Registry& registry);

}  // namespace hx::core
