/*
 * Keeps the audit trail of playbook actions in memory, as one guarded queue for the whole process.
 * New entries go in at the back and the oldest drop out at the front once the limit is passed;
 * readers get a copy in that order.
 */
#include "modules/flagship/playbook_audit.h"

#include <deque>

#include "core/state/guarded.h"
#include "core/text/unicode_text.h"
#include "core/text/uuid.h"
#include "modules/flagship/target_checks.h"
#include "platform/clock.h"
#include "platform/time_text.h"

namespace hx::flagship {
namespace {

// Enough for every action of a long incident, and a bound on what a caller can make the process
// hold.
constexpr std::size_t kMaxAuditEntries = 10'000;

using AuditTrail = std::deque<PlaybookAuditEntry>;

// Allocated once on first use and never deleted, so it stays usable while other static objects are
// destroyed at exit.
core::Guarded<AuditTrail>& trail() {
  static auto* store = new core::Guarded<AuditTrail>;
  return *store;
}

}  // namespace

void new_playbook_audit_entry(const std::string& playbook_id, const std::string& target,
                              const std::string& action, bool success, const std::string& detail) {
  PlaybookAuditEntry entry{core::new_uuid_string(),
                           platform::to_rfc3339_offset(platform::clock().now()),
                           playbook_id,
                           std::string(core::utf8_prefix(target, kMaxTargetBytes)),
                           action,
                           success,
                           detail};
  // The entry is complete by now, so only the queue work happens inside the guard. Entry 10,001
  // pushes out the oldest.
  trail().with([&entry](AuditTrail& entries) {
    entries.push_back(std::move(entry));
    if (entries.size() > kMaxAuditEntries) entries.pop_front();
  });
}

std::vector<PlaybookAuditEntry> playbook_audit_trail() {
  return trail().read([](const AuditTrail& entries) {
    return std::vector<PlaybookAuditEntry>(entries.begin(), entries.end());
  });
}

void reset_playbook_audit_trail() {
  trail().reset();
}

}  // namespace hx::flagship
