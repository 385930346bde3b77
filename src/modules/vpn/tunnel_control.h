#pragma once
// The one WireGuard tunnel, `hx0`, driven through WireGuard for Windows: connect, disconnect, and
// the status, which takes over a tunnel service found running. Connects and disconnects run one
// at a time in call order; a status call never waits for them.

#include <optional>
#include <string>
#include <string_view>

#include "ipc/deferred.h"
#include "modules/vpn/vpn_records.h"

namespace hx::vpn {

ipc::Deferred<VpnStatus> connect_vpn(const std::string& server_id);
ipc::Deferred<VpnStatus> disconnect_vpn();
ipc::Deferred<VpnStatus> get_vpn_status();

// The tunnel named by the first line of the service query's output that is a WireGuard tunnel
// service ("WireGuardTunnel$" and the name, trimmed); none when no line is one.
[[nodiscard]] std::optional<std::string> running_tunnel_name(std::string_view service_query_output);

// The server record of a tunnel the program did not start.
VpnServer local_tunnel_server(const std::string& tunnel_name);

}  // namespace hx::vpn
