/*
 * Builds one activity entry for the service and inserts it, dropping the insert's result so that
 * callers carry on regardless.
 */
#include "service/service_activity.h"

#include "core/storage/activity_log.h"

namespace hx::service {

void log_service_activity(const std::string& event_type, const std::string& message,
                          const std::string& severity) {
  [[maybe_unused]] auto stored = core::insert_activity(
      core::new_activity_log_entry(event_type, message, message, severity, "service"));
}

}  // namespace hx::service
