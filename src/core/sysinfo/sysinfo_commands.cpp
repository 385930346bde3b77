/*
 * Registers system_info_report as an asynchronous command that takes no arguments.
 */
#include "core/sysinfo/sysinfo_commands.h"

#include "core/sysinfo/system_report.h"
#include "ipc/registry.h"

namespace hx::core {

void register_sysinfo_commands(ipc::Registry& registry) {
  registry.add("get_system_info", ipc::Mode::Async, {}, &system_info_report);
}

}  // namespace hx::core
