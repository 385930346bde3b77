/*
 * Checks the form of keys and endpoints without looking anything up; success carries no value, and
 * failure carries a phrase without a subject for the caller to complete. An endpoint is cut at its
 * last colon, its host is judged by shape as a bracketed address, a dotted number or a name, and
 * then its port is checked.
 */
#include "platform/wireguard_values.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "platform/base64.h"

namespace hx::platform {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kMaxHostName = 253, kMaxLabel = 63;

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_label(std::string_view label) {
  if (label.empty() || label.size() > kMaxLabel || label.front() == '-' || label.back() == '-')
    return false;
  return std::ranges::all_of(
      label, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-'; });
}

bool is_host_name(std::string_view host) {
  if (host.empty() || host.size() > kMaxHostName) return false;
  for (std::size_t start = 0;;) {
    const std::size_t dot = host.find('.', start);
    // At the last label `dot` is npos and the length exceeds what is left, which substr cuts to
    // the rest. A trailing dot leaves an empty label and is refused.
    if (!is_label(host.substr(start, dot - start))) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool parses_as(int family, std::string_view text) {
  // Room for the 16 bytes of an IPv6 address; inet_pton needs a terminated string, hence the copy.
  unsigned char address[16];
  return inet_pton(family, std::string(text).c_str(), address) == 1;
}

// Dotted digits alone are an IPv4 address or nothing, never a host name.
bool is_host(std::string_view host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    return parses_as(AF_INET6, host.substr(1, host.size() - 2));
  // An empty host lands here too, as all_of holds for no characters, and inet_pton refuses it.
  if (std::ranges::all_of(host, [](char c) { return is_ascii_digit(c) || c == '.'; }))
    return parses_as(AF_INET, host);
  return is_host_name(host);
}

bool is_port(std::string_view port) {
  // The length limit keeps std::stoi within 99999, so it cannot throw.
  if (port.empty() || port.size() > 5 || !std::ranges::all_of(port, is_ascii_digit)) return false;
  const int value = std::stoi(std::string(port));
  return value >= 1 && value <= 65535;
}

}  // namespace

std::expected<void, std::string> check_wireguard_key(std::string_view text) {
  auto bytes = base64_decode(text);
  if (!bytes || bytes->size() != kKeyBytes)
    return std::unexpected("is not the Base64 text of a 32-byte key");
  return {};
}

std::expected<void, std::string> check_wireguard_endpoint(std::string_view text) {
  // The last colon, since a bracketed IPv6 host holds colons itself.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::unexpected("is not host:port");
  const std::string_view host = text.substr(0, colon), port = text.substr(colon + 1);
  if (!is_host(host))
    return std::unexpected(
        "has a host that is not a host name, an IPv4 address or a bracketed IPv6 address");
  if (!is_port(port)) return std::unexpected("has a port that is not a number from 1 to 65535");
  return {};
}

}  // namespace hx::platform
