#pragma once

namespace hx::ipc {
class Registry;
}

namespace hx::vpn {

// The VPN's commands: the server catalogue and its requirements, the tunnel, the public address.
void register_vpn_commands(ipc::Registry& registry);

}  // namespace hx::vpn
