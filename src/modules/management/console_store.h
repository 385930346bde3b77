#pragma once
// The management console's one process-wide store and the thirteen operations on it. The store
// lives in memory only: a new process starts with nothing. Each operation holds the store's one
// lock from its first read to its last change and hands out copies; no other lock is taken
// while it is held.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "modules/management/console_records.h"

namespace hx::management {

// The audit log and the alert list keep their newest entries up to these counts; an older one
// makes way for each new one.
inline constexpr std::size_t kMaxAuditLogEntries = 10'000;
inline constexpr std::size_t kMaxManagementAlerts = 10'000;
// Users, instances and policies have names a caller chose: past this count of each, a new one is
// refused ("The console keeps at most 10000 users") and those kept stay.
inline constexpr std::size_t kMaxConsoleRecords = 10'000;

std::vector<User> get_users();
// A blank username or email is refused ("Username is required", "Email is required"); then
// "Username already exists" is checked before "Email already exists".
std::expected<std::string, std::string> create_user(std::string username, std::string email,
                                                    Role role);

// The newest `limit` entries (100 when absent, at most all that are kept), newest first, equal
// times in append order.
std::vector<AuditLogEntry> get_audit_logs(std::optional<std::uint64_t> limit);
void log_audit_event(std::string user_id, std::string action, std::string resource,
                     ipc::Json details);

std::vector<ManagedInstance> get_managed_instances();
// A new instance is Offline with no heartbeat until a status update arrives. A blank name or
// endpoint is refused ("Instance name is required", "Endpoint is required").
std::expected<std::string, std::string> register_instance(std::string name, std::string endpoint,
                                                          InstanceConfig config);
// "Instance {id} not found"
std::expected<void, std::string> update_instance_status(const std::string& instance_id,
                                                        InstanceStatus status);

std::vector<SecurityPolicy> get_security_policies();
// A blank name is refused ("Policy name is required").
std::expected<std::string, std::string> create_security_policy(std::string name,
                                                               std::string description,
                                                               std::vector<PolicyRule> rules);

std::vector<ManagementAlert> get_management_alerts();
std::string create_management_alert(AlertLevel level, std::string title, std::string message,
                                    std::optional<std::string> instance_id);
// "Alert {id} not found"; resolving again moves `resolved_at`.
std::expected<void, std::string> resolve_management_alert(const std::string& alert_id);

// The six counts, taken under one hold of the lock.
ManagementDashboard get_management_dashboard_data();

}  // namespace hx::management
