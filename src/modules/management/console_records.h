#pragma once
// The records of the management console (the administrator's desk: users, audit log, managed
// instances, security policies and alerts) and what its commands read. Nothing here touches
// the management-server client of this module.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ipc/bounded.h"
#include "ipc/json.h"
#include "ipc/schema.h"
#include "platform/clock.h"

namespace hx::management {

// Upper sizes of what a page may hand the console, so that one call cannot fill memory.
inline constexpr std::size_t kMaxConsoleText = 4096;        // bytes of one text
inline constexpr std::size_t kMaxConsoleLongText = 65'536;  // message, description, details
inline constexpr std::size_t kMaxConsoleItems = 256;        // rules, a rule's parameters

using ConsoleText = ipc::Bounded<std::string, kMaxConsoleText>;
using ConsoleLongText = ipc::Bounded<std::string, kMaxConsoleLongText>;
using ConsoleDetails = ipc::Bounded<ipc::Json, kMaxConsoleLongText>;

HX_ENUM(Role, (Admin, "Admin"), (Manager, "Manager"), (Analyst, "Analyst"), (Auditor, "Auditor"),
        (ReadOnly, "ReadOnly"));
HX_ENUM(AlertLevel, (Info, "Info"), (Warning, "Warning"), (Error, "Error"), (Critical, "Critical"));
HX_ENUM(InstanceStatus, (Online, "Online"), (Offline, "Offline"), (Maintenance, "Maintenance"),
        (Error, "Error"));

struct User {
  std::string id;
  std::string username;  // unique, compared byte for byte
  std::string email;     // unique, compared byte for byte
  Role role{};
  std::vector<std::string> permissions;            // fixed by the role at creation; never checked
  std::optional<platform::SystemTime> last_login;  // nothing sets it
  platform::SystemTime created_at;
};
HX_RECORD(User, id, username, email, role, permissions, last_login, created_at);

struct AuditLogEntry {
  std::string id;
  platform::SystemTime timestamp;
  std::string user_id;  // the caller's text, not matched against the users
  std::string action;
  std::string resource;
  ipc::Json details;                      // any value, null included, kept as given
  std::optional<std::string> ip_address;  // nothing fills it
  std::optional<std::string> user_agent;  // nothing fills it
};
HX_RECORD(AuditLogEntry, id, timestamp, user_id, action, resource, details, ip_address, user_agent);

// Stored and listed only; nothing compares a measurement with them.
struct AlertThresholds {
  ipc::WidenedFloat cpu_usage;
  ipc::WidenedFloat memory_usage;
  ipc::WidenedFloat disk_usage;
  ipc::WidenedFloat threat_score;
};
HX_RECORD(AlertThresholds, cpu_usage, memory_usage, disk_usage, threat_score);

struct ComplianceSettings {
  bool gdpr_enabled = false;
  bool hipaa_enabled = false;
  bool pci_dss_enabled = false;
  bool auto_reporting = false;
};
HX_RECORD(ComplianceSettings, gdpr_enabled, hipaa_enabled, pci_dss_enabled, auto_reporting);

struct InstanceConfig {
  bool auto_update = false;
  bool monitoring_enabled = false;
  AlertThresholds alert_thresholds;
  ComplianceSettings compliance_settings;
};
HX_RECORD(InstanceConfig, auto_update, monitoring_enabled, alert_thresholds, compliance_settings);

struct ManagedInstance {
  std::string id;
  std::string name;
  std::string endpoint;                                // neither parsed nor contacted
  InstanceStatus status{};                             // Offline until a status update
  std::optional<platform::SystemTime> last_heartbeat;  // the latest status update; none before
  std::string version;
  std::vector<std::string> modules;  // nothing fills it
  InstanceConfig config;
};
HX_RECORD(ManagedInstance, id, name, endpoint, status, last_heartbeat, version, modules, config);

using RuleParameters = ipc::Bounded<std::map<ConsoleText, ConsoleText>, kMaxConsoleItems>;

// Stored and listed only; nothing evaluates it.
struct PolicyRule {
  ConsoleText id;  // the caller's, not made here
  ConsoleText condition;
  ConsoleText action;
  ConsoleText severity;  // free text
  RuleParameters parameters;
};
HX_RECORD(PolicyRule, id, condition, action, severity, parameters);

using PolicyRules = ipc::Bounded<std::vector<PolicyRule>, kMaxConsoleItems>;

struct SecurityPolicy {
  std::string id;
  std::string name;  // need not be unique
  std::string description;
  std::vector<PolicyRule> rules;
  bool enabled = true;  // nothing switches it off
  platform::SystemTime created_at;
  platform::SystemTime updated_at;  // nothing changes it after creation
};
HX_RECORD(SecurityPolicy, id, name, description, rules, enabled, created_at, updated_at);

struct ManagementAlert {
  std::string id;
  platform::SystemTime timestamp;
  AlertLevel level{};
  std::string title;
  std::string message;
  std::optional<std::string> instance_id;  // the caller's, not matched against the instances
  bool resolved = false;
  std::optional<platform::SystemTime> resolved_at;  // the latest resolution
};
HX_RECORD(ManagementAlert, id, timestamp, level, title, message, instance_id, resolved,
          resolved_at);

struct ManagementDashboard {
  std::uint64_t total_instances = 0;
  std::uint64_t online_instances = 0;
  std::uint64_t total_users = 0;
  std::uint64_t active_alerts = 0;
  std::uint64_t recent_audit_entries = 0;  // the log's length, at most 10
  std::uint64_t policies_count = 0;
};
HX_RECORD(ManagementDashboard, total_instances, online_instances, total_users, active_alerts,
          recent_audit_entries, policies_count);

}  // namespace hx::management
