/*
 * Keeps lookup outcomes in one map behind a guard; each function does its work in a single guarded
 * step, and names leave as copies, so callers hold no reference into the map.
 */
#include "modules/network/hostname_cache.h"

#include <map>

#include "core/state/guarded.h"

namespace hx::network {
namespace {

using Names = std::map<std::string, std::optional<std::string>, std::less<>>;

core::Guarded<Names>& cache() {
  // Created on first use and not deleted, so threads still running during process exit do not meet
  // a destroyed map.
  static auto* store = new core::Guarded<Names>;
  return *store;
}

}  // namespace

std::optional<std::optional<std::string>> cached_hostname(std::string_view address) {
  return cache().read([address](const Names& names) -> std::optional<std::optional<std::string>> {
    auto entry = names.find(address);
    if (entry == names.end()) return std::nullopt;
    return entry->second;
  });
}

bool hostname_cached(std::string_view address) {
  return cache().read([address](const Names& names) { return names.contains(address); });
}

void remember_hostname(const std::string& address, std::optional<std::string> name) {
  cache().with([&](Names& names) {
    // Tested before the insertion, so in a full cache an address already present keeps its old
    // outcome too.
    if (names.size() >= kHostnameCacheCapacity) return;
    names.insert_or_assign(address, std::move(name));
  });
}

std::size_t cached_hostname_count() {
  return cache().read([](const Names& names) { return names.size(); });
}

// Empty, as in a new process. Tests only: declared in tests/support/process_resets.h.
void reset_hostname_cache() {
  cache().reset();
}

}  // namespace hx::network
