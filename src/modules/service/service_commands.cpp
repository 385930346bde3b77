/*
 * Registers the service commands, none of which takes arguments. Each outer lambda only hands the
 * work to the blocking pool and returns the deferred result, so the tool runs do not hold up the
 * thread that dispatches the command.
 */
#include "modules/service/service_commands.h"

#include "ipc/deferred.h"
#include "ipc/registry.h"
#include "modules/service/service_control.h"

namespace hx::service {

// Every one runs `sc` (and `net`), so each goes to the blocking pool.
void register_service_commands(ipc::Registry& registry) {
  using ipc::Mode;
  using ipc::on_blocking_pool;
  registry.add("install_service", Mode::Async, {},
               [] { return on_blocking_pool([] { return install_service(); }); });
  // Picks the overload that really sleeps, so a pool thread is also held for the two seconds
  // between stop and delete.
  registry.add("uninstall_service", Mode::Async, {},
               [] { return on_blocking_pool([] { return uninstall_service(); }); });
  registry.add("start_service", Mode::Async, {},
               [] { return on_blocking_pool([] { return start_service(); }); });
  registry.add("stop_service", Mode::Async, {},
               [] { return on_blocking_pool([] { return stop_service(); }); });
  // Takes two tool runs, or three when the service is installed.
  registry.add("get_service_status", Mode::Async, {},
               [] { return on_blocking_pool([] { return get_service_status(); }); });
  registry.add("is_service_installed", Mode::Async, {},
               [] { return on_blocking_pool([] { return is_service_installed(); }); });
}

}  // namespace hx::service
