#pragma once
// The heartbeat task: one task on the shared runtime that sends a heartbeat, waits the configured
// interval on a timer and goes on while it is the task last asked for. And the connection status.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "modules/management/management_records.h"
#include "platform/clock.h"

namespace hx::management {

// Starts the task unless one is started already. Safe from any thread; never waits.
void start_msp_heartbeat_loop();
// Clears the started flag; a task waiting between heartbeats ends at once, one sending a
// heartbeat ends when it is sent.
void stop_msp_heartbeat_loop();
// Whether a task is asked for.
bool msp_heartbeat_started();
// Heartbeat tasks that run now: 0 or 1, and still 1 after a stop until a heartbeat being sent is
// sent.
std::size_t msp_heartbeat_tasks_alive();

// The wait after a heartbeat: the interval, at least 1 s (so that a failing server is not asked
// without pause) and at most ten years (a timer's limit).
std::chrono::seconds heartbeat_wait(std::uint64_t interval_secs);

// Less than 120 whole seconds since `last`; a time in the future counts.
bool is_connected(std::optional<platform::SystemTime> last, platform::SystemTime now);
// The status: configuration, endpoint id and the stored time of the last accepted heartbeat.
MspStatus msp_status();

}  // namespace hx::management
