#pragma once
// The host names of remote addresses, looked up by the network monitor and kept in
// HostnameCache for the connection list.

#include <optional>
#include <string>
#include <string_view>

#include "modules/network/reverse_lookup_pool.h"

namespace hx::network {

// A name that may be shown as a host name: letters, digits, hyphens and dots only, labels of 1
// to 63 bytes, 253 bytes at most in all. Whatever else a resolver answers is outside input that
// the pages would show, so it counts as no name.
bool is_valid_host_name(std::string_view name);

// "localhost" for the unspecified and loopback addresses ("*", "::", "::1", "0.0.0.0",
// "127.0.0.1"), without a lookup or the cache. Otherwise the cached outcome when there is one;
// else a lookup on `pool` (an address that is no IP address finds no name), kept in the cache.
// A name that is not a valid host name, or that only repeats the address, is no name.
[[nodiscard]] std::optional<std::string> resolve_hostname(
    const std::string& address, ReverseLookupPool& pool = hostname_lookup_pool());

}  // namespace hx::network
