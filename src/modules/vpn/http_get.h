#pragma once
// One GET request to an outside service, held within limits: a time-out for the whole exchange,
// no redirects, verified TLS, a cap on the body, and plain HTTP only to this machine.

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>

namespace hx::vpn {

struct HttpLimits {
  std::chrono::milliseconds timeout;  // connecting, sending and receiving, all together
  std::size_t max_body;               // a longer body fails the exchange
};

// Whether a service may be asked at `url`: https:// to any host, http:// only to a loopback
// host (127.0.0.0/8, [::1], localhost).
bool is_permitted_service_url(const std::string& url);

// The response body decoded as text by the character set the response declares (UTF-8 when it
// declares none, ill-formed sequences replaced); its status is not examined. Fails with the HTTP
// client's description.
[[nodiscard]] std::expected<std::string, std::string> http_get_text(const std::string& url,
                                                                    HttpLimits limits);

}  // namespace hx::vpn
