#pragma once
// IP addresses as their bytes, read from and written as the standard texts: dotted decimal for
// IPv4 ("192.0.2.7") and the shortest RFC 5952 form for IPv6 ("2001:db8::1", "::").

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hx::platform {

struct IpAddress {
  enum class Family : std::uint8_t { V4, V6 };

  Family family = Family::V4;
  // Network order; an IPv4 address uses the first four.
  std::array<std::uint8_t, 16> bytes{};

  static IpAddress v4(std::array<std::uint8_t, 4> octets);

  // IPv4 before IPv6, then by bytes: the order in which tables list addresses.
  auto operator<=>(const IpAddress&) const = default;
};

// None for anything but a whole address in one of the two standard notations: no zone suffix
// ("fe80::1%7"), no port, no blanks.
[[nodiscard]] std::optional<IpAddress> parse_ip_address(std::string_view text);

std::string ip_address_text(const IpAddress& address);

}  // namespace hx::platform
