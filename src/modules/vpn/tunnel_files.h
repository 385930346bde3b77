#pragma once
// The tunnel's configuration file: `hx0.conf` in the owner-only folder `halvorix_vpn` of the
// user's temporary folder. It holds the tunnel's private key, so it is owner-only and made
// afresh for each connection.

#include <expected>
#include <filesystem>
#include <string>

#include "modules/vpn/vpn_records.h"

namespace hx::vpn {

inline constexpr const char* kTunnelName = "hx0";

std::filesystem::path tunnel_config_folder();
std::filesystem::path tunnel_config_file();

// The eleven lines of the tunnel's configuration, each ending in a line feed.
std::string tunnel_config_text(const std::string& private_key, const VpnServer& server);

// Creates the folder owner-only, or checks that an existing one is a real folder of this user.
// Fails with "Failed to create config directory: " and the reason.
[[nodiscard]] std::expected<void, std::string> make_tunnel_config_folder();

// Replaces any earlier file with a new owner-only one holding `text`. Fails with "Failed to write
// WireGuard config: " and the reason.
[[nodiscard]] std::expected<void, std::string> write_tunnel_config(const std::string& text);

// Removes the configuration file; nothing when there is none.
void remove_tunnel_config();

// Removes the folder and everything in it; links inside or in its place are removed, never
// followed. Nothing when there is none, or when another user put it there.
void remove_tunnel_config_folder();

}  // namespace hx::vpn
