#include "modules/isolation/isolation_commands.h"

#include "ipc/registry.h"
#include "modules/isolation/containers.h"
#include "modules/isolation/isolated_processes.h"
#include "modules/isolation/isolation_overview.h"
#include "modules/isolation/record_lifecycle.h"
#include "modules/isolation/sandboxes.h"

namespace hx::isolation {

// Every isolation command is synchronous and keeps records only.
void register_isolation_commands(ipc::Registry& registry) {
  using ipc::Mode;
  registry.add("get_isolation_profiles", Mode::Sync, {}, &get_isolation_profiles);
  registry.add("create_sandbox", Mode::Sync, {"name", "profileId"}, &create_sandbox);
  registry.add("start_sandbox", Mode::Sync, {"sandboxId"}, &start_record<Sandbox>);
  registry.add("stop_sandbox", Mode::Sync, {"sandboxId"}, &stop_record<Sandbox>);
  registry.add("get_sandboxes", Mode::Sync, {}, &list_records<Sandbox>);
  registry.add("create_container", Mode::Sync, {"name", "image", "profileId"}, &create_container);
  registry.add("start_container", Mode::Sync, {"containerId"}, &start_record<Container>);
  registry.add("stop_container", Mode::Sync, {"containerId"}, &stop_record<Container>);
  registry.add("get_containers", Mode::Sync, {}, &list_records<Container>);
  registry.add("isolate_process", Mode::Sync, {"processName", "sandboxId", "containerId"},
               &isolate_process);
  registry.add("get_running_processes", Mode::Sync, {}, &get_running_processes);
  registry.add("get_isolation_events", Mode::Sync, {"limit"}, &get_isolation_events);
  registry.add("get_isolation_dashboard", Mode::Sync, {}, &get_isolation_dashboard);
}

}  // namespace hx::isolation
