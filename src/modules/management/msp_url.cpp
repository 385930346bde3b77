#include "modules/management/msp_url.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace hx::management {
namespace {

constexpr std::string_view kHttp = "http://";
constexpr std::string_view kHttps = "https://";

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Four decimal parts of at most 255, none with a leading zero (which some readers take for
// octal), the first 127.
bool is_loopback_ipv4(std::string_view host) {
  int parts = 0;
  while (true) {
    const auto dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    if (!all_digits(part) || part.size() > 3 || (part.size() > 1 && part.front() == '0'))
      return false;
    if (parts == 0 && part != "127") return false;
    if (std::stoi(std::string(part)) > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4;
}

bool is_loopback_ipv6(std::string_view bracketed) {
  if (bracketed.size() < 3 || bracketed.front() != '[' || bracketed.back() != ']') return false;
  const std::string address(bracketed.substr(1, bracketed.size() - 2));
  in6_addr parsed{};
  if (inet_pton(AF_INET6, address.c_str(), &parsed) != 1) return false;
  return std::memcmp(&parsed, &in6addr_loopback, sizeof parsed) == 0;
}

bool is_localhost(std::string_view host) {
  return host.size() == 9 &&
         std::equal(host.begin(), host.end(), "localhost",
                    [](unsigned char a, char b) { return std::tolower(a) == b; });
}

}  // namespace

bool names_loopback_host(std::string_view url) {
  if (url.starts_with(kHttp))
    url.remove_prefix(kHttp.size());
  else if (url.starts_with(kHttps))
    url.remove_prefix(kHttps.size());
  else
    return false;
  std::string_view authority = url.substr(0, url.find_first_of("/?#"));
  std::string_view host = authority;
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  const std::string_view rest = authority.substr(host.size());
  if (!rest.empty() && !(rest.front() == ':' && all_digits(rest.substr(1)) && rest.size() <= 6))
    return false;
  return is_localhost(host) || is_loopback_ipv4(host) || is_loopback_ipv6(host);
}

std::expected<void, std::string> check_server_url(std::string_view url) {
  if (url.starts_with(kHttps)) return {};
  if (!url.starts_with(kHttp)) return std::unexpected(std::string(kBadScheme));
  if (!names_loopback_host(url)) return std::unexpected(std::string(kPlainHttpOffMachine));
  return {};
}

}  // namespace hx::management
