#include "modules/network/hostname_cache.h"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace hx::network {
namespace {

struct HostnameCache {
  std::shared_mutex mutex;
  std::map<std::string, std::optional<std::string>, std::less<>> names;
};

HostnameCache& cache() {
  static auto* instance = new HostnameCache();
  return *instance;
}

}  // namespace

std::optional<std::optional<std::string>> cached_hostname(std::string_view address) {
  auto& c = cache();
  std::shared_lock lock(c.mutex);
  auto entry = c.names.find(address);
  if (entry == c.names.end()) return std::nullopt;
  return entry->second;
}

bool hostname_cached(std::string_view address) {
  auto& c = cache();
  std::shared_lock lock(c.mutex);
  return c.names.contains(address);
}

void remember_hostname(const std::string& address, std::optional<std::string> name) {
  auto& c = cache();
  std::unique_lock lock(c.mutex);
  if (c.names.size() >= kHostnameCacheCapacity) return;
  c.names.insert_or_assign(address, std::move(name));
}

std::size_t cached_hostname_count() {
  auto& c = cache();
  std::shared_lock lock(c.mutex);
  return c.names.size();
}

// Empty, as in a new process. Tests only: declared in tests/support/process_resets.h.
void reset_hostname_cache() {
  auto& c = cache();
  std::unique_lock lock(c.mutex);
  c.names.clear();
}

}  // namespace hx::network
