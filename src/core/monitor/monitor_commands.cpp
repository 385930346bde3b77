/*
 * Binds the three monitoring commands to the real-time monitor's functions.
 */
#include "core/monitor/monitor_commands.h"

#include "core/monitor/realtime_monitor.h"
#include "ipc/registry.h"

namespace hx::core {

void register_monitor_commands(ipc::Registry& registry) {
  using ipc::Mode;
  // Start and stop need lambdas because a function pointer would lose their default output stream;
  // monitoring_status takes no parameters.
  registry.add("start_real_time_monitoring", Mode::Async, {},
               [] { return start_real_time_monitoring(); });
  registry.add("stop_real_time_monitoring", Mode::Async, {},
               [] { return stop_real_time_monitoring(); });
  registry.add("get_monitoring_status", Mode::Async, {}, &monitoring_status);
}

}  // namespace hx::core
