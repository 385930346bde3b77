#pragma once
// The records of the management-server client: the connection settings, the bodies of the
// heartbeat and the event report, the heartbeat's reply and the connection status.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ipc/json.h"
#include "ipc/schema.h"
#include "platform/clock.h"

namespace hx::management {

// The connection to the management server. Its default is the value before anything is
// configured; only an enabled configuration with a server URL counts as configured.
struct MspConfig {
  std::string server_url;  // requests go to this text with their path appended
  std::string api_key;
  std::uint64_t heartbeat_interval_secs = 60;
  bool enabled = false;
};
HX_RECORD(MspConfig, server_url, api_key, heartbeat_interval_secs, enabled);

// The body of a heartbeat.
struct HeartbeatRequest {
  std::string endpoint_id;
  std::string api_key;
  std::string hostname;
  std::string os_name;
  std::string os_version;
  std::string agent_version;
  std::int32_t security_score = 100;
  std::int32_t threats_detected = 0;
  ipc::Json metadata;  // {"uptime_secs": 0, "last_scan": text or null}
};
HX_RECORD(HeartbeatRequest, endpoint_id, api_key, hostname, os_name, os_version, agent_version,
          security_score, threats_detected, metadata);

// A command from the server, carried in the heartbeat's reply.
struct ServerCommand {
  std::string command_type;
  ipc::Json payload;  // required; null counts as a value
};
HX_RECORD(ServerCommand, command_type, payload);

// The heartbeat's reply.
struct HeartbeatResponse {
  bool success = false;  // read, not acted upon
  platform::SystemTime server_time;
  std::vector<ServerCommand> commands;
};
HX_RECORD(HeartbeatResponse, success, server_time, commands);

// One event of an event report.
struct ReportedEvent {
  std::string event_type;
  std::string severity;  // passed on as given
  std::string source;
  std::string description;
  platform::SystemTime timestamp;
  ipc::Json metadata;  // any value, null included
};
HX_RECORD(ReportedEvent, event_type, severity, source, description, timestamp, metadata);

// The body of an event report.
struct EventReport {
  std::string endpoint_id;
  std::string api_key;
  std::vector<ReportedEvent> events;
};
HX_RECORD(EventReport, endpoint_id, api_key, events);

// Whether this endpoint is enrolled and has been heard by the server lately.
struct MspStatus {
  bool configured = false;
  bool connected = false;  // an accepted heartbeat less than 120 s ago
  std::optional<platform::SystemTime> last_heartbeat;
  std::optional<std::string> server_url;  // while the configuration is enabled
  std::string endpoint_id;
};
HX_RECORD(MspStatus, configured, connected, last_heartbeat, server_url, endpoint_id);

}  // namespace hx::management
