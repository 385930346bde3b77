/*
 * Exposes the system report and the real-time monitoring controls as asynchronous commands without
 * arguments, each wrapping its result as a success value.
 */
#include <string>

#include "cmd/core_commands.h"
#include "core/system_monitor.h"
#include "core/system_report.h"

namespace hx::cmd {

void register_system_commands(ipc::Registry& registry) {
  using ipc::Mode;

  registry.add("get_system_info", Mode::Async, {}, [] {
    return std::expected<core::SystemInfo, std::string>(core::system_info_report());
  });
  // A false from the start call still travels as a successful result holding false, not as an
  // error.
  registry.add("start_real_time_monitoring", Mode::Async, {},
               [] { return std::expected<bool, std::string>(core::start_real_time_monitoring()); });
  registry.add("stop_real_time_monitoring", Mode::Async, {},
               [] { return std::expected<bool, std::string>(core::stop_real_time_monitoring()); });
  registry.add("get_monitoring_status", Mode::Async, {}, [] {
    return std::expected<core::MonitoringStatus, std::string>(core::monitoring_status());
  });
}

}  // namespace hx::cmd
