#pragma once
// The value forms of a WireGuard configuration, checked alike by the product when it reads a
// file and by the emulated WireGuard for Windows when it installs one.

#include <optional>
#include <string>
#include <string_view>

namespace hx::platform {

// Why `text` is not a WireGuard key (the Base64 of 32 bytes, 44 characters), or nothing when it
// is one.
[[nodiscard]] std::optional<std::string> wireguard_key_fault(std::string_view text);

// Why `text` is not an endpoint "host:port" (a host name, an IPv4 address or a bracketed IPv6
// address; a decimal port from 1 to 65535), or nothing when it is one.
[[nodiscard]] std::optional<std::string> wireguard_endpoint_fault(std::string_view text);

}  // namespace hx::platform
