/*
 * Builds an activity entry with a new id and the current time; the initialisers are positional and
 * must follow the field order of RecentActivity.
 */
#include "core/state/recent_activity.h"

#include <utility>

#include "core/text/uuid.h"

namespace hx::core {

RecentActivity new_activity_event(ActivityKind kind, std::string title, std::string description) {
  return {new_uuid_string(),
          kind,
          std::move(title),
          std::move(description),
          ThreatSeverity::Low,
          platform::clock().now(),
          "system"};
}

}  // namespace hx::core
