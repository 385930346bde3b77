#pragma once
// The machine's public IP address, asked of three IP-echo services in turn until one gives it.
// Their base addresses are the settings "ip_lookup_service_1" to "ip_lookup_service_3", read at
// every lookup.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/vpn/vpn_records.h"

namespace hx::vpn {

// The three request addresses, in the order they are asked: the first service's root with
// "?format=json", the second's "/json", the third's root.
std::vector<std::string> lookup_addresses();

// The address a service's reply gives: its JSON member "ip" or, when it has none at all,
// "query", as a non-empty string; city, country and the network operator ("org", else "isp")
// where they are strings. None when the reply is not such a JSON object.
[[nodiscard]] std::optional<IpInfo> ip_info_from_reply(std::string_view reply);

// Asks the services in order, each exchange within 5 s, and answers the first address; fails with
// "Failed to get public IP" when none gave one. Blocks its thread for up to about 15 s.
[[nodiscard]] std::expected<IpInfo, std::string> get_public_ip();

}  // namespace hx::vpn
