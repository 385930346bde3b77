#include "modules/network/network_commands.h"

#include "ipc/registry.h"
#include "ipc/runtime.h"
#include "modules/network/connections.h"
#include "modules/network/domain_trust.h"
#include "modules/network/little_snitch.h"
#include "modules/network/network_stats.h"

namespace hx::network {

void register_network_commands(ipc::Registry& registry) {
  using ipc::Mode;
  // Connections, traffic and the Little Snitch companion.
  registry.add("get_network_connections", Mode::Async, {},
               [] { return ipc::Runtime::shared().run_blocking(&get_connections); });
  registry.add("get_network_stats", Mode::Async, {},
               [] { return ipc::Runtime::shared().run_blocking(&get_network_stats_blocking); });
  registry.add("get_little_snitch_status", Mode::Sync, {}, &get_little_snitch_status);
  registry.add("get_little_snitch_rules", Mode::Sync, {}, &get_little_snitch_rules);
  registry.add("export_little_snitch_profile", Mode::Sync, {}, &export_little_snitch_profile);
  registry.add("get_little_snitch_domain_trust", Mode::Sync, {}, &get_little_snitch_domain_trust);
}

}  // namespace hx::network
