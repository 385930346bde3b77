#include "modules/management/msp_url.h"

#include "platform/ascii_text.h"
#include "platform/http_client.h"
#include "platform/ip_address.h"

namespace hx::management {
namespace {

constexpr std::string_view kHttp = "http://";
constexpr std::string_view kHttps = "https://";

bool is_port(std::string_view text) {
  return text.size() <= 5 && platform::all_ascii_digits(text);
}

bool is_address_of(std::string_view text, platform::IpAddress::Family family) {
  auto address = platform::parse_ip_address(text);
  return address && address->family == family;
}

// "localhost" or an address in its one standard notation: IPv4 in dotted decimal without leading
// zeros, IPv6 in brackets. Other spellings that URL readers turn into an address ("127.1",
// "2130706433", "0x7f.0.0.1") could name one host to a person and another to the client.
bool is_plain_host(std::string_view host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    return is_address_of(host.substr(1, host.size() - 2), platform::IpAddress::Family::V6);
  return platform::equal_ignoring_ascii_case(host, "localhost") ||
         is_address_of(host, platform::IpAddress::Family::V4);
}

// The authority as written holds just a plain host and at most a port: no user information and
// nothing a reader could take for another host.
bool is_plain_authority(std::string_view authority) {
  const std::size_t host_end =
      authority.starts_with('[') ? authority.find(']') + 1 : authority.find(':');
  if (host_end == 0) return false;  // an opening bracket never closed
  const std::string_view host = authority.substr(0, host_end);
  const std::string_view rest =
      host_end == std::string_view::npos ? "" : authority.substr(host_end);
  if (!rest.empty() && !(rest.front() == ':' && is_port(rest.substr(1)))) return false;
  return is_plain_host(host);
}

}  // namespace

bool names_loopback_host(std::string_view url) {
  std::string_view rest = url;
  if (rest.starts_with(kHttp))
    rest.remove_prefix(kHttp.size());
  else if (rest.starts_with(kHttps))
    rest.remove_prefix(kHttps.size());
  else
    return false;
  if (!is_plain_authority(rest.substr(0, rest.find_first_of("/?#")))) return false;
  // The host as the client reads it.
  auto parts = platform::parse_http_url(url);
  return parts && platform::is_loopback_host(parts->host);
}

std::expected<void, std::string> check_server_url(std::string_view url) {
  if (url.starts_with(kHttps)) return {};
  if (!url.starts_with(kHttp)) return std::unexpected(std::string(kBadScheme));
  if (!names_loopback_host(url)) return std::unexpected(std::string(kPlainHttpOffMachine));
  return {};
}

}  // namespace hx::management
