#include "modules/flagship/playbook_audit.h"

#include <deque>
#include <mutex>
#include <shared_mutex>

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

struct AuditTrail {
  std::shared_mutex lock;
  std::deque<PlaybookAuditEntry> entries;
};

// Never destroyed: a command may still append while the process exits.
AuditTrail& trail() {
  static auto* instance = new AuditTrail;
  return *instance;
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
  std::unique_lock writer(trail().lock);
  trail().entries.push_back(std::move(entry));
  if (trail().entries.size() > kMaxAuditEntries) trail().entries.pop_front();
}

std::vector<PlaybookAuditEntry> playbook_audit_trail() {
  std::shared_lock reader(trail().lock);
  return {trail().entries.begin(), trail().entries.end()};
}

void reset_playbook_audit_trail() {
  std::unique_lock writer(trail().lock);
  trail().entries.clear();
}

}  // namespace hx::flagship
