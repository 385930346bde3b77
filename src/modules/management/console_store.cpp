/*
 * Keeps the console's records in one guarded object in memory and answers copies, so no caller
 * holds a reference into it. Blank required texts are refused before the lock is taken;
 * uniqueness, lookups and caps are checked under it, in the same step as the change that depends
 * on them. Users, instances and policies refuse new records at their cap, while the audit log and
 * the alerts drop their oldest. The running counts, the name sets and the time-order flag are
 * derived state: whatever changes the records must update them under the same lock.
 */
#include "modules/management/console_store.h"

#include <algorithm>
#include <array>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/state/guarded.h"
#include "core/text/uuid.h"
#include "platform/clock.h"

namespace hx::management {

// The console's records. The audit log and the alert list keep their order of appending and their
// newest entries up to their caps; the counts of online instances and open alerts follow every
// change, so the dashboard needs no walk.
struct ConsoleRecords {
  std::deque<AuditLogEntry> audit_log;
  // Once false it stays false, even after the entry out of order has been dropped; only a fresh
  // store starts true again. It chooses how get_audit_logs reads.
  bool audit_log_in_time_order = true;  // until the clock is seen going back
  std::deque<ManagementAlert> alerts;
  std::uint64_t active_alerts = 0;
  std::unordered_map<std::string, ManagedInstance> instances;
  std::uint64_t online_instances = 0;
  std::unordered_map<std::string, User> users;
  std::unordered_set<std::string> usernames;  // of the users, for the uniqueness checks
  std::unordered_set<std::string> emails;
  std::unordered_map<std::string, SecurityPolicy> policies;
};

namespace {

// Its one lock is held for the whole of each operation.
core::Guarded<ConsoleRecords>& console_store() {
  static auto* store = new core::Guarded<ConsoleRecords>;
  return *store;
}

// The copies come in the hash map's order, which is unspecified and can change as records are
// added.
template <class R>
std::vector<R> console_values(const std::unordered_map<std::string, R>& map) {
  std::vector<R> out;
  out.reserve(map.size());
  for (const auto& [id, record] : map) out.push_back(record);
  return out;
}

std::vector<std::string> role_permissions(Role role) {
  switch (role) {
    case Role::Admin:
      return {"manage_users", "manage_instances", "view_audit_logs", "manage_policies",
              "view_reports"};
    case Role::Manager:
      return {"manage_instances", "view_audit_logs", "view_reports"};
    case Role::Analyst:
      return {"view_audit_logs", "view_reports"};
    case Role::Auditor:
      return {"view_audit_logs"};
    case Role::ReadOnly:
      return {"view_reports"};
  }
  // Reached only by a value outside the enumerators, which gets no permissions.
  return {};
}

constexpr std::uint64_t kDefaultAuditLimit = 100;
constexpr std::uint64_t kDashboardAuditCap = 10;

using AuditLog = std::deque<AuditLogEntry>;

// Newest first, equal times in append order.
bool audit_before(const AuditLog& log, std::size_t a, std::size_t b) {
  if (log[a].timestamp != log[b].timestamp) return log[a].timestamp > log[b].timestamp;
  return a < b;
}

// A log in time order: each run of equal times, from the newest, read forward.
std::vector<AuditLogEntry> newest_in_order(const AuditLog& log, std::size_t limit) {
  std::vector<AuditLogEntry> out;
  out.reserve(limit);
  auto end = log.end();
  while (end != log.begin() && out.size() < limit) {
    auto time = std::prev(end)->timestamp;
    // The binary search for the start of the run needs a sorted log. With times 1, 2, 2, 3 and
    // limit 2, the run of 3 gives one entry, then the run of 2 gives the earlier of its two and
    // the limit ends the walk.
    auto start = std::lower_bound(log.begin(), end, time,
                                  [](const AuditLogEntry& e, auto t) { return e.timestamp < t; });
    for (auto it = start; it != end && out.size() < limit; ++it) out.push_back(*it);
    end = start;
  }
  return out;
}

// Any log: the `limit` first in reading order, kept in a heap whose top is the last of them.
std::vector<AuditLogEntry> newest_by_selection(const AuditLog& log, std::size_t limit) {
  auto before = [&log](std::size_t a, std::size_t b) { return audit_before(log, a, b); };
  std::vector<std::size_t> kept;
  kept.reserve(limit);
  // The test of limit keeps a limit of zero from reading the front of an empty heap.
  for (std::size_t i = 0; limit > 0 && i < log.size(); ++i) {
    if (kept.size() == limit) {
      // With the heap full, an entry gets in only by coming before the worst one kept. Times 5, 9,
      // 7 with limit 2: 5 and 9 are kept with 5 on top, then 7 replaces 5, and the answer is 9, 7.
      // The heap never exceeds `limit` indices, and entries are copied only at the end.
      if (!before(i, kept.front())) continue;
      std::pop_heap(kept.begin(), kept.end(), before);
      kept.pop_back();
    }
    kept.push_back(i);
    std::push_heap(kept.begin(), kept.end(), before);
  }
  // Sorting by the same comparison that built the heap leaves the indices in reading order, newest
  // first.
  std::sort_heap(kept.begin(), kept.end(), before);
  std::vector<AuditLogEntry> out;
  out.reserve(kept.size());
  for (std::size_t i : kept) out.push_back(log[i]);
  return out;
}

// "The console keeps at most 10000 users"
std::string console_full(std::string_view records) {
  return "The console keeps at most " + std::to_string(kMaxConsoleRecords) + " " +
         std::string(records);
}

// Stores `record` under its id, unless `records` already holds as many as the console keeps.
template <class R>
std::expected<std::string, std::string> add_record(std::unordered_map<std::string, R>& records,
                                                   R record, std::string_view what) {
  // Checked under the caller's lock, so concurrent calls cannot pass the cap together.
  if (records.size() >= kMaxConsoleRecords) return std::unexpected(console_full(what));
  // Copied first, because the record that owns the id is moved into the map.
  std::string id = record.id;
  records.emplace(id, std::move(record));
  return id;
}

// A text of nothing but blanks names nothing either.
bool is_blank(std::string_view text) {
  // An empty text counts as blank too. This only tests: surrounding blanks are stored as given, so
  // " ann" and "ann" are different usernames.
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

}  // namespace

// Test-only (support/process_resets.h): a fresh store, as in a new process.
void reset_console_store() {
  console_store().reset();
}

std::vector<User> get_users() {
  return console_store().read([](const ConsoleRecords& s) { return console_values(s.users); });
}

std::expected<std::string, std::string> create_user(std::string username, std::string email,
                                                    Role role) {
  if (is_blank(username)) return std::unexpected("Username is required");
  if (is_blank(email)) return std::unexpected("Email is required");
  // The checks and the insertion share one lock, so two calls with the same username cannot both
  // succeed.
  return console_store().with([&](ConsoleRecords& s) -> std::expected<std::string, std::string> {
    if (s.usernames.contains(username)) return std::unexpected("Username already exists");
    if (s.emails.contains(email)) return std::unexpected("Email already exists");
    // Username and email are copied here, since the sets below still need the originals.
    User user{core::new_uuid_string(), username, email, role, role_permissions(role), std::nullopt,
              platform::clock().now()};
    auto added = add_record(s.users, std::move(user), "users");
    // The sets grow only when the user was stored; otherwise a refusal at the cap would leave the
    // name and email taken by nobody.
    if (added) {
      s.usernames.insert(std::move(username));
      s.emails.insert(std::move(email));
    }
    return added;
  });
}

std::vector<AuditLogEntry> get_audit_logs(std::optional<std::uint64_t> limit) {
  return console_store().read([limit](const ConsoleRecords& s) {
    // Clamped to the log's length before anything is reserved, so a huge limit costs no memory:
    // 1000000 on a log of 40 reads 40, and no limit at all reads 40 as well.
    std::size_t count =
        std::min<std::uint64_t>(limit.value_or(kDefaultAuditLimit), s.audit_log.size());
    return s.audit_log_in_time_order ? newest_in_order(s.audit_log, count)
                                     : newest_by_selection(s.audit_log, count);
  });
}

void log_audit_event(std::string user_id, std::string action, std::string resource,
                     ipc::Json details) {
  AuditLogEntry entry{
      core::new_uuid_string(), platform::clock().now(), std::move(user_id), std::move(action),
      std::move(resource),     std::move(details),      std::nullopt,       std::nullopt};
  console_store().with([&entry](ConsoleRecords& s) {
    // Comparing with the last entry is enough, as it is the newest while the flag is true. The
    // time was read before the lock, so two threads appending in the opposite order clear the flag
    // too, even with a steady clock. The test must come before the entry is moved.
    if (!s.audit_log.empty() && entry.timestamp < s.audit_log.back().timestamp)
      s.audit_log_in_time_order = false;
    s.audit_log.push_back(std::move(entry));
    // One entry is added per call, so dropping one is enough to hold the cap.
    if (s.audit_log.size() > kMaxAuditLogEntries) s.audit_log.pop_front();
  });
}

std::vector<ManagedInstance> get_managed_instances() {
  return console_store().read([](const ConsoleRecords& s) { return console_values(s.instances); });
}

std::expected<std::string, std::string> register_instance(std::string name, std::string endpoint,
                                                          InstanceConfig config) {
  if (is_blank(name)) return std::unexpected("Instance name is required");
  if (is_blank(endpoint)) return std::unexpected("Endpoint is required");
  // Nothing has been heard from it yet: not online, and no heartbeat time.
  ManagedInstance instance{core::new_uuid_string(),
                           std::move(name),
                           std::move(endpoint),
                           InstanceStatus::Offline,
                           std::nullopt,
                           "1.0.0",
                           {},
                           config};
  // Being Offline, a new instance leaves online_instances as it is.
  return console_store().with([&instance](ConsoleRecords& s) {
    return add_record(s.instances, std::move(instance), "instances");
  });
}

std::expected<void, std::string> update_instance_status(const std::string& instance_id,
                                                        InstanceStatus status) {
  return console_store().with([&](ConsoleRecords& s) -> std::expected<void, std::string> {
    auto found = s.instances.find(instance_id);
    if (found == s.instances.end())
      return std::unexpected("Instance " + instance_id + " not found");
    ManagedInstance& instance = found->second;
    // Takes out the old status, then counts the new one: Online to Online is minus one plus one,
    // Offline to Error changes nothing. The old status must be read before it is overwritten.
    s.online_instances -= instance.status == InstanceStatus::Online;
    s.online_instances += status == InstanceStatus::Online;
    instance.status = status;
    // Set for every status reported, Offline included.
    instance.last_heartbeat = platform::clock().now();
    return {};
  });
}

std::vector<SecurityPolicy> get_security_policies() {
  return console_store().read([](const ConsoleRecords& s) { return console_values(s.policies); });
}

std::expected<std::string, std::string> create_security_policy(std::string name,
                                                               std::string description,
                                                               std::vector<PolicyRule> rules) {
  if (is_blank(name)) return std::unexpected("Policy name is required");
  // Read once, so a new policy's created and updated times are equal.
  const auto now = platform::clock().now();
  SecurityPolicy policy{core::new_uuid_string(),
                        std::move(name),
                        std::move(description),
                        std::move(rules),
                        true,
                        now,
                        now};
  return console_store().with([&policy](ConsoleRecords& s) {
    return add_record(s.policies, std::move(policy), "policies");
  });
}

std::vector<ManagementAlert> get_management_alerts() {
  return console_store().read([](const ConsoleRecords& s) {
    return std::vector<ManagementAlert>(s.alerts.begin(), s.alerts.end());
  });
}

std::string create_management_alert(AlertLevel level, std::string title, std::string message,
                                    std::optional<std::string> instance_id) {
  ManagementAlert alert{core::new_uuid_string(), platform::clock().now(), level, std::move(title),
                        std::move(message),      std::move(instance_id),  false, std::nullopt};
  return console_store().with([&alert](ConsoleRecords& s) {
    // Copied before the alert is moved into the list, for the answer.
    std::string id = alert.id;
    s.alerts.push_back(std::move(alert));
    ++s.active_alerts;
    if (s.alerts.size() > kMaxManagementAlerts) {
      // A dropped alert leaves the count only if it was still open. At the cap, a new alert
      // pushing out an open one leaves active_alerts unchanged; pushing out a resolved one raises
      // it by one.
      s.active_alerts -= !s.alerts.front().resolved;
      s.alerts.pop_front();
    }
    return id;
  });
}

std::expected<void, std::string> resolve_management_alert(const std::string& alert_id) {
  return console_store().with([&](ConsoleRecords& s) -> std::expected<void, std::string> {
    // A walk over the list from the oldest; an alert already dropped at the cap is answered as not
    // found.
    auto found = std::ranges::find(s.alerts, alert_id, &ManagementAlert::id);
    if (found == s.alerts.end()) return std::unexpected("Alert " + alert_id + " not found");
    // Resolving again succeeds and renews the time, but lowers the count only the first time, so
    // it cannot fall below zero.
    s.active_alerts -= !found->resolved;
    found->resolved = true;
    found->resolved_at = platform::clock().now();
    return {};
  });
}

ManagementDashboard get_management_dashboard_data() {
  // All values are read under one lock and so describe the same moment. The audit figure is
  // capped: 250 entries show as 10, 4 as 4.
  return console_store().read([](const ConsoleRecords& s) {
    return ManagementDashboard{s.instances.size(),
                               s.online_instances,
                               s.users.size(),
                               s.active_alerts,
                               std::min<std::uint64_t>(s.audit_log.size(), kDashboardAuditCap),
                               s.policies.size()};
  });
}

}  // namespace hx::management
