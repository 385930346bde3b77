// IP address texts through the C library's own readers and writers.

#include <arpa/inet.h>

#include <cstring>

#include "platform/ip_address.h"

namespace hx::platform {
namespace {

// Longer than any address text; a longer input is no address.
constexpr std::size_t kLongestText = INET6_ADDRSTRLEN;

}  // namespace

IpAddress IpAddress::v4(std::array<std::uint8_t, 4> octets) {
  IpAddress address;
  std::memcpy(address.bytes.data(), octets.data(), octets.size());
  return address;
}

std::optional<IpAddress> parse_ip_address(std::string_view text) {
  if (text.empty() || text.size() >= kLongestText || text.find('\0') != std::string_view::npos)
    return std::nullopt;
  const std::string terminated(text);
  IpAddress address;
  if (::inet_pton(AF_INET, terminated.c_str(), address.bytes.data()) == 1) return address;
  address.family = IpAddress::Family::V6;
  if (::inet_pton(AF_INET6, terminated.c_str(), address.bytes.data()) == 1) return address;
  return std::nullopt;
}

std::string ip_address_text(const IpAddress& address) {
  char text[kLongestText] = {};
  const int family = address.family == IpAddress::Family::V4 ? AF_INET : AF_INET6;
  if (!::inet_ntop(family, address.bytes.data(), text, sizeof text)) return {};
  return text;
}

}  // namespace hx::platform
