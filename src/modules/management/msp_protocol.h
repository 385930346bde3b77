#pragma once
// The three requests the endpoint sends to the management server (health check, heartbeat, event
// report), their bodies and the reading of the heartbeat's reply. Each makes one attempt, blocks
// its thread until it ends and never retries; nothing is sent while nothing is configured.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "modules/management/management_records.h"

namespace hx::management {

inline constexpr std::string_view kAgentVersion = "0.1.0";
inline constexpr std::string_view kLastHeartbeatSetting = "last_heartbeat";
// Error bodies shown in failure texts are cut to this many bytes.
inline constexpr std::size_t kMaxShownBodyBytes = 4096;

// GET /health: success for any status 200 to 299.
[[nodiscard]] std::expected<void, std::string> check_msp_health();
// POST /api/endpoints/heartbeat: the accepted reply, after "last_heartbeat" is stored and the
// server's commands are handled.
[[nodiscard]] std::expected<HeartbeatResponse, std::string> send_msp_heartbeat();
// POST /api/endpoints/events; an empty list sends nothing.
[[nodiscard]] std::expected<void, std::string> report_msp_events(
    const std::vector<ReportedEvent>& events);

// A failure text of the management client: what it was doing, then why that failed.
std::string failed(std::string_view prefix, std::string_view cause);

// 100 less five points per unresolved threat, at most 50 less.
std::int32_t security_score(std::int32_t unresolved_threats);
// The heartbeat's body for this configuration and its key (msp_request_config), gathered from the
// machine and the database.
HeartbeatRequest gather_heartbeat_request(const MspConfig& config);
// The reply body read strictly: members in any order, unknown ones ignored, none twice (at any
// depth), "server_time" RFC 3339 with any offset. The reader's reason otherwise.
[[nodiscard]] std::expected<HeartbeatResponse, std::string> read_heartbeat_response(
    std::string_view body);
// One line per command on standard output, in order; "start_scan" does nothing.
void handle_server_commands(const std::vector<ServerCommand>& commands);

}  // namespace hx::management
