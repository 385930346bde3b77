#pragma once
// The lasting activity log (table activity_log), written by the monitor and the service.

#include <cstdint>
#include <expected>
#include <string>
#include <tuple>
#include <vector>

#include "ipc/schema.h"
#include "platform/clock.h"

namespace hx::core {

struct ActivityLog {
  std::string id;
  std::string event_type;
  std::string title;
  std::string description;
  std::string severity;
  std::string module;
  platform::SystemTime timestamp;
};
HX_RECORD(ActivityLog, id, event_type, title, description, severity, module, timestamp);

// A new entry with a fresh id and the current time.
ActivityLog new_activity_log_entry(std::string event_type, std::string title,
                                   std::string description, std::string severity,
                                   std::string module);

// Stores the entry, its time in the stored "+00:00" form. A repeated id is an error. Without a
// database nothing is stored and it succeeds.
[[nodiscard]] std::expected<void, std::string> insert_activity(const ActivityLog& entry);

// Newest stored time text first; a negative limit means every row. Without a database: none.
[[nodiscard]] std::expected<std::vector<ActivityLog>, std::string> recent_activity_log(
    std::int32_t limit);

}  // namespace hx::core
