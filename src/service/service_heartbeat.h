#pragma once
// The service's own heartbeat: a POST of {"endpoint_id", "status", "timestamp"} to the server in
// the setting "msp_server_url", without a key. The reply is not read.

#include <atomic>
#include <chrono>
#include <expected>
#include <string>

namespace hx::service {

inline constexpr std::string_view kHeartbeatPath = "/api/v1/endpoints/heartbeat";
inline constexpr auto kHeartbeatTimeout = std::chrono::seconds(10);

// The request body, keys in this order; the time as RFC 3339 text in UTC.
std::string service_heartbeat_body(const std::string& endpoint_id);

// Sends one heartbeat to `server_url` followed directly by the path, through the program's HTTP
// client: only http and https, no redirect followed, certificates always verified, and no
// User-Agent. Whatever
// becomes of the request has no effect; it is abandoned when `stop` is set. Fails only when the
// request cannot be handed to a thread.
[[nodiscard]] std::expected<void, std::string> send_service_heartbeat(
    const std::string& server_url, const std::string& host_name, const std::atomic<bool>& stop);

}  // namespace hx::service
