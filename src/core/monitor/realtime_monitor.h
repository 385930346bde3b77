#pragma once
// The real-time system monitor: one task on the shared runtime that checks the machine every
// 30 seconds and pushes, prints and stores a SecurityEvent when CPU or memory load jumps, a
// drive fills up or the GPU runs hot.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <tuple>
#include <vector>

#include "core/monitor/security_event.h"
#include "ipc/schema.h"
#include "platform/standard_streams.h"

namespace hx::core {

struct MonitoringStatus {
  bool is_active = false;
  std::string last_check;  // the time of the request, UTC "%Y-%m-%d %H:%M:%S"
  std::uint64_t total_events = 0;
  std::uint64_t alerts_today = 0;  // the same count as total_events
};
HX_RECORD(MonitoringStatus, is_active, last_check, total_events, alerts_today);

// True when it switched monitoring on, false when it was on already. Only one monitor task ever
// runs: a start that comes before a stopped task has ended takes that task up again.
bool start_real_time_monitoring(std::ostream& out = platform::standard_output());
// Always true. Wakes the task, which ends without a further check.
bool stop_real_time_monitoring(std::ostream& out = platform::standard_output());
MonitoringStatus monitoring_status();

// One check: samples CPU and memory, the drives and the GPU, and answers the events raised
// (already counted), not yet delivered. A drive or the GPU raises when it crosses its threshold,
// once, and again only after it has been back below.
std::vector<SecurityEvent> check_system();
// Pushes each event to the pages as "security-event", prints it and stores it in activity_log.
void deliver_security_events(const std::vector<SecurityEvent>& events, std::ostream& out,
                             std::ostream& errors);
// check_system and deliver_security_events: what the task runs every 30 seconds, on the blocking
// pool inside the task's exception boundary.
void monitor_tick(std::ostream& out = platform::standard_output(),
                  std::ostream& errors = platform::standard_error());

// Monitor tasks that run now: 0 or 1, and still 1 after a stop until a check under way ends.
std::size_t monitor_tasks_alive();

}  // namespace hx::core
