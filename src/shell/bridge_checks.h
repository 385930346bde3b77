#pragma once
// What the loopback bridge checks on a request before acting on it: where it comes from and
// which token it carries. Plain text in and out, so the rules are tested without a server.

#include <optional>
#include <string>
#include <string_view>

namespace hx::shell {

// Refuses pages of other sites and names that only resolve here by rebinding: the Host must be
// 127.0.0.1:PORT or localhost:PORT, and an Origin, when sent, the same place over http.
[[nodiscard]] bool trusted_origin(int port, std::string_view host,
                                  std::optional<std::string_view> origin);

// Compares in constant time, so the answer's timing says nothing about the token.
[[nodiscard]] bool same_secret(std::string_view given, std::string_view expected);

// EventSource cannot set headers, so an event stream may name its token in the header, the
// query ("token") or the cookie ("halvorix_token"), in that order.
std::string stream_token(std::string_view header, std::string_view target,
                         std::string_view cookies);

// The value of "halvorix_token" in a Cookie header, or "" when absent.
std::string cookie_token(std::string_view cookies);

// The first value of a query parameter of a request target, decoded; nullopt when absent.
[[nodiscard]] std::optional<std::string> query_parameter(std::string_view target,
                                                         std::string_view name);

// The path of a request target without its query, percent escapes decoded.
std::string target_path(std::string_view target);

// Percent escapes decoded (invalid ones kept as written); "+" is a space when plus_is_space.
std::string percent_decode(std::string_view text, bool plus_is_space);

}  // namespace hx::shell
