#pragma once
// A server read from a WireGuard configuration file the user picked. It is answered only, never
// kept, so no command finds it by its id later.

#include <expected>
#include <string>
#include <string_view>

#include "modules/vpn/vpn_records.h"

namespace hx::vpn {

struct PeerValues {
  std::string endpoint;
  std::string public_key;
};

// The last Endpoint and PublicKey of a configuration text: a line, trimmed, that begins with
// either word (as written, so "PublicKeyX" counts and "endpoint" does not) gives the value after
// its first "=". Fails with "Invalid WireGuard config: " and what is missing or malformed.
[[nodiscard]] std::expected<PeerValues, std::string> read_peer_values(std::string_view text);

// The server of the file at `config_path`: "custom-" and a new id, the file's endpoint and key.
// Fails with "Failed to read config file: " and the reason, or a read_peer_values failure.
[[nodiscard]] std::expected<VpnServer, std::string> import_wireguard_config(
    const std::string& config_path);

}  // namespace hx::vpn
