#pragma once
// Enrolling this endpoint with a management server and ending the enrolment, and the event report
// a page may send directly. Those that ask the server block their thread until it answers.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "ipc/json.h"
#include "modules/management/management_records.h"

namespace hx::management {

// Stores the key in the credential store and the rest as "msp_config", makes it the current
// configuration and, when the server's health check succeeds, starts the heartbeat task. A
// failed health check leaves the configuration in place and starts nothing. Its writes and those
// of disconnect_msp_server never interleave (hold_msp_enrolment).
[[nodiscard]] std::expected<MspStatus, std::string> configure_msp_server(
    const std::string& server_url, const std::string& api_key,
    std::optional<std::uint64_t> heartbeat_interval);

// Stops the task, forgets the configuration, stores "" as "msp_config" and removes the key.
[[nodiscard]] std::expected<void, std::string> disconnect_msp_server();

// One event, stamped now, to the server; nothing is sent while nothing is configured.
[[nodiscard]] std::expected<void, std::string> report_security_event(
    const std::string& event_type, const std::string& severity, const std::string& source,
    const std::string& description, std::optional<ipc::Json> metadata);

}  // namespace hx::management
