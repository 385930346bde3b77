/*
 * Rates remote addresses against the fixed registry and gathers them into a table, one entry per
 * address. The live variant lists the connections, takes a single time for all entries and hands
 * both to the grouping function, which looks up trust once per new address, counts repeats and
 * sorts at the end.
 */
#include "modules/network/domain_trust.h"

#include <algorithm>
#include <unordered_map>

#include "modules/network/connections.h"
#include "platform/clock.h"
#include "platform/time_text.h"

namespace hx::network {
namespace {

bool matches(std::string_view host, std::string_view known) {
  if (host == known) return true;
  // The size test keeps the index below from wrapping under zero. For "a.localhost" (11
  // characters) and "localhost" (9) the character at index 1 is a dot, so it matches; "xlocalhost"
  // has an "x" at index 0 and does not.
  return host.size() > known.size() && host.ends_with(known) &&
         host[host.size() - known.size() - 1] == '.';
}

int trust_rank(std::string_view trust_level) {
  if (trust_level == "suspicious") return 0;
  if (trust_level == "unknown") return 1;
  return 2;
}

}  // namespace

DomainTrust lookup_domain_trust(std::string_view host) {
  for (const auto& row : kKnownDomains) {
    if (matches(host, row.host)) return row.trust;
  }
  return kUnknownDomain;
}

std::vector<DomainTrustEntry> domain_trust_entries(
    const std::vector<NetworkConnection>& connections, const std::string& now) {
  std::vector<DomainTrustEntry> entries;
  // The keys are views into the strings of `connections`, which must stay unchanged while the map
  // lives. Positions are stored because growing `entries` may move its elements.
  std::unordered_map<std::string_view, std::size_t> index;  // address -> entry
  for (const auto& connection : connections) {
    const auto& address = connection.remote_address;
    if (address == "*" || address == "0.0.0.0") continue;
    auto [at, added] = index.try_emplace(address, entries.size());
    if (added) {
      const auto trust = lookup_domain_trust(address);
      entries.push_back({address, std::string(trust.trust_level), std::string(trust.category), now,
                         0, std::string(trust.description)});
    }
    ++entries[at->second].connection_count;
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const int rank_a = trust_rank(a.trust_level), rank_b = trust_rank(b.trust_level);
    if (rank_a != rank_b) return rank_a < rank_b;
    return a.connection_count > b.connection_count;
  });
  return entries;
}

std::vector<DomainTrustEntry> get_little_snitch_domain_trust() {
  auto connections = get_connections();
  const auto now = platform::to_rfc3339_offset(platform::clock().now());
  return domain_trust_entries(connections ? *connections : std::vector<NetworkConnection>{}, now);
}

}  // namespace hx::network
