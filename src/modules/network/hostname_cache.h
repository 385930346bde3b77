#pragma once
// HostnameCache: the process-wide outcome of every reverse lookup the network monitor made, by
// address text exactly as the connection list writes it. An entry without a name means the
// lookup found none; the address is not looked up again. Entries never expire, and the cache
// stops growing at kHostnameCacheCapacity.
//
// One reader/writer lock, held for one look-up or one insertion, never while resolving.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace hx::network {

inline constexpr std::size_t kHostnameCacheCapacity = 2000;

// None when the address has no entry; otherwise the entry, which may hold no name.
[[nodiscard]] std::optional<std::optional<std::string>> cached_hostname(std::string_view address);
bool hostname_cached(std::string_view address);
// Stores a lookup's outcome, replacing an earlier one; dropped when the cache is full.
void remember_hostname(const std::string& address, std::optional<std::string> name);
std::size_t cached_hostname_count();

}  // namespace hx::network
