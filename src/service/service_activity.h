#pragma once
// The service's activity entries: title and description carry the same message, module
// "service". Written without feedback: a missing database or a failed insert loses the entry.

#include <string>

namespace hx::service {

void log_service_activity(const std::string& event_type, const std::string& message,
                          const std::string& severity);

}  // namespace hx::service
