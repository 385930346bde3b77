#pragma once
// The value forms of a WireGuard configuration, checked alike by the product when it reads a
// file and by the emulated WireGuard for Windows when it installs one.

#include <expected>
#include <string>
#include <string_view>

namespace hx::platform {

// Fails with why `text` is not a WireGuard key (the Base64 of 32 bytes, 44 characters).
[[nodiscard]] std::expected<void, std::string> check_wireguard_key(std::string_view text);

// Fails with why `text` is not an endpoint "host:port" (a host name, an IPv4 address or a
// bracketed IPv6 address; a decimal port from 1 to 65535).
[[nodiscard]] std::expected<void, std::string> check_wireguard_endpoint(std::string_view text);

}  // namespace hx::platform
