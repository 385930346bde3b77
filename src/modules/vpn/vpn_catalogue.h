#pragma once
// The fixed catalogue of free WireGuard servers.

#include <optional>
#include <string_view>
#include <vector>

#include "modules/vpn/vpn_records.h"

namespace hx::vpn {

// The eight catalogue servers, in catalogue order; a new list on every call.
std::vector<VpnServer> builtin_vpn_servers();

// The catalogue server whose id is exactly `id` (no case folding).
[[nodiscard]] std::optional<VpnServer> find_builtin_server(std::string_view id);

}  // namespace hx::vpn
