/*
 * Makes sandbox records from a profile; create_record does the lookup, the storing and the created
 * event, and this code supplies only the record itself.
 */
#include "modules/isolation/sandboxes.h"

#include "core/text/uuid.h"
#include "modules/isolation/record_lifecycle.h"

namespace hx::isolation {

NetworkAccess network_access_for(IsolationLevel level) {
  switch (level) {
    case IsolationLevel::Standard:
      return NetworkAccess::NAT;
    case IsolationLevel::Strict:
    case IsolationLevel::Maximum:
      return NetworkAccess::None;
    case IsolationLevel::None:
    case IsolationLevel::Basic:
      break;
  }
  // Also catches a value outside the enumerators, so control cannot run off the end.
  return NetworkAccess::Bridged;
}

std::expected<std::string, std::string> create_sandbox(const std::string& name,
                                                       const std::string& profile_id) {
  // Two readings, a moment apart, as creation and first use are two moments.
  const auto created = platform::clock().now();
  const auto last_used = platform::clock().now();
  // The id is made while the lambda is built, before create_record takes the lock. An unknown
  // profile means the lambda never runs and nothing is added.
  return create_record<Sandbox>(
      profile_id, [&, id = core::new_uuid_string()](const IsolationProfile& profile) {
        // Level and limits are copied from the profile; the path lists start empty.
        return Sandbox{.id = id,
                       .name = name,
                       .isolation_level = profile.isolation_level,
                       .status = SandboxStatus::Created,
                       .created_at = created,
                       .last_used = last_used,
                       .network_access = network_access_for(profile.isolation_level),
                       .resource_limits = profile.default_settings.resource_limits};
      });
}

}  // namespace hx::isolation
