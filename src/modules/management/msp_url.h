#pragma once
// Which server URLs the API key may travel to: https to any host, plain http only to a server on
// this computer, nothing else.

#include <expected>
#include <string>
#include <string_view>

namespace hx::management {

inline constexpr std::string_view kBadScheme =
    "Invalid server URL. Must start with http:// or https://";
inline constexpr std::string_view kPlainHttpOffMachine =
    "Invalid server URL. http:// is allowed only for a server on this computer; use https://";

// Whether the URL's host is this computer: "localhost", an address of 127.0.0.0/8 in plain
// dotted form or the IPv6 loopback address in brackets, with at most a port after it, as the
// platform's HTTP client reads it too. Anything that a URL reader could take for another host
// (user information, other spellings of an address) is not.
bool names_loopback_host(std::string_view url);

// Success, or one of the two texts above. The scheme is matched exactly, in lower case.
[[nodiscard]] std::expected<void, std::string> check_server_url(std::string_view url);

}  // namespace hx::management
