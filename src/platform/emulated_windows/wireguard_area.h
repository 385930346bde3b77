#pragma once
// The area of WireGuard for Windows in the emulated state, shared by its programs (`wireguard`,
// `wg`) and by the service queries that list its tunnel services:
//
//   "wireguard": {"tunnels": [{"name": "hx0", "endpoint": "vpn.example.net:51820"}]}
//
// A tunnel is listed while its service is installed; an installed tunnel service runs. No key is
// kept here.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/emulated_windows/state.h"
#include "platform/tool_runner.h"

namespace hx::platform::emulated_windows {

// "WireGuardTunnel$" and the tunnel's name.
std::string tunnel_service_name(std::string_view tunnel);

// The installed tunnels' names, in the order they were installed.
std::vector<std::string> installed_tunnels(const StateDocument& document);

// Fails with what WireGuard for Windows refuses in a tunnel configuration it is asked to
// install: no [Interface] PrivateKey, no [Peer] with a PublicKey and an Endpoint, or a value of
// the wrong form. Succeeds when it would install it.
[[nodiscard]] std::expected<void, std::string> check_tunnel_config(std::string_view text);

// A program started by its Windows path ("C:\Program Files\WireGuard\wg.exe") exists only when
// its file lies at that place under drive C: beside the state; otherwise this fails as starting
// it would. A program started by its bare name is left to the caller.
[[nodiscard]] std::expected<void, ToolError> check_program_file(const ToolRequest& request,
                                                                const EmulatedState& state);

}  // namespace hx::platform::emulated_windows
