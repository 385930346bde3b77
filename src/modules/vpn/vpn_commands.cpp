#include "modules/vpn/vpn_commands.h"

#include <string>

#include "ipc/bounded.h"
#include "ipc/deferred.h"
#include "ipc/registry.h"
#include "modules/vpn/config_import.h"
#include "modules/vpn/public_ip.h"
#include "modules/vpn/server_ping.h"
#include "modules/vpn/tunnel_control.h"
#include "modules/vpn/vpn_catalogue.h"
#include "modules/vpn/vpn_state.h"
#include "modules/vpn/wireguard_installation.h"

namespace hx::vpn {

// Commands that run a tool or ask a service do so on the blocking pool, holding no task thread.
void register_vpn_commands(ipc::Registry& registry) {
  using ipc::Mode;
  using ipc::on_blocking_pool;
  // A server id or a file's path: nothing longer names one.
  using Name = ipc::Bounded<std::string, 4096>;
  registry.add("get_vpn_servers", Mode::Async, {}, &builtin_vpn_servers);
  registry.add("ping_vpn_server", Mode::Async, {"serverId"},
               [](Name id) { return on_blocking_pool([id] { return ping_vpn_server(id); }); });
  registry.add("check_vpn_requirements", Mode::Async, {},
               [] { return on_blocking_pool(&check_vpn_requirements); });
  registry.add("get_wireguard_download_url", Mode::Async, {},
               [] { return std::string(kWireGuardInstallerUrl); });
  registry.add("import_wireguard_config", Mode::Async, {"configPath"},
               [](Name path) { return import_wireguard_config(path); });
  registry.add("connect_vpn", Mode::Async, {"serverId"}, [](Name id) { return connect_vpn(id); });
  registry.add("disconnect_vpn", Mode::Async, {}, &disconnect_vpn);
  registry.add("get_vpn_status", Mode::Async, {}, &get_vpn_status);
  registry.add("get_vpn_stats", Mode::Async, {}, &current_vpn_stats);
  registry.add("get_ip_info", Mode::Async, {}, [] { return on_blocking_pool(&get_public_ip); });
}

}  // namespace hx::vpn
