/*
 * Finds the name to show for an address, trying the fixed local list, then the cache, then a
 * reverse lookup whose answer must pass the name check.
 */
#include "modules/network/hostname_resolution.h"

#include <algorithm>
#include <array>

#include "modules/network/hostname_cache.h"
#include "platform/ip_address.h"

namespace hx::network {
namespace {

constexpr std::size_t kLongestName = 253, kLongestLabel = 63;

constexpr std::array<std::string_view, 5> kLocalAddresses = {"*", "::", "::1", "0.0.0.0",
                                                             "127.0.0.1"};

bool is_label_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

std::optional<std::string> look_up(const std::string& address, ReverseLookupPool& pool) {
  auto ip = platform::parse_ip_address(address);
  if (!ip) return std::nullopt;
  auto name = pool.lookup(*ip);
  if (!name || !is_valid_host_name(*name) || *name == platform::ip_address_text(*ip))
    return std::nullopt;
  return name;
}

}  // namespace

bool is_valid_host_name(std::string_view name) {
  if (name.empty() || name.size() > kLongestName) return false;
  std::size_t label = 0;
  for (char c : name) {
    if (c == '.') {
      // An empty label fails here for ".a" and "a..b"; for "a." the final test does it.
      if (label == 0) return false;
      label = 0;
    } else if (!is_label_character(c) || ++label > kLongestLabel) {
      return false;
    }
  }
  return label != 0;
}

std::optional<std::string> resolve_hostname(const std::string& address, ReverseLookupPool& pool) {
  if (std::ranges::find(kLocalAddresses, address) != kLocalAddresses.end()) return "localhost";
  // A remembered "no name" also returns here, so failed lookups are not repeated while their entry
  // exists.
  if (auto cached = cached_hostname(address)) return *cached;
  auto outcome = look_up(address, pool);
  remember_hostname(address, outcome);
  return outcome;
}

}  // namespace hx::network
