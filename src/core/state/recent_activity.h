#pragma once
// Entries of the in-memory recent-activity list that the dashboard shows.

#include <array>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/state/threat_severity.h"
#include "ipc/schema.h"
#include "platform/clock.h"

namespace hx::core {

enum class ActivityKind {
  ScanStarted,
  ScanCompleted,
  ThreatDetected,
  ThreatQuarantined,
  FirewallBlocked,
  FileEncrypted,
  FileDecrypted,
  VulnerabilityFound,
  SystemUpdate,
  SettingsChanged,
  ModuleEnabled,
  ModuleDisabled,
};

struct RecentActivity {
  std::string id;
  ActivityKind event_type = ActivityKind::SystemUpdate;
  std::string title;
  std::string description;
  ThreatSeverity severity = ThreatSeverity::Low;
  platform::SystemTime timestamp;
  std::string module;
};

// A new entry made by the system itself: fresh id, severity low, module "system", now.
RecentActivity new_activity_event(ActivityKind kind, std::string title, std::string description);

}  // namespace hx::core

template <>
struct hx::ipc::EnumSchema<hx::core::ActivityKind> {
  using E = hx::core::ActivityKind;
  static constexpr std::string_view name = "ActivityKind";
  static constexpr std::array variants{
      std::pair{E::ScanStarted, std::string_view("scan_started")},
      std::pair{E::ScanCompleted, std::string_view("scan_completed")},
      std::pair{E::ThreatDetected, std::string_view("threat_detected")},
      std::pair{E::ThreatQuarantined, std::string_view("threat_quarantined")},
      std::pair{E::FirewallBlocked, std::string_view("firewall_blocked")},
      std::pair{E::FileEncrypted, std::string_view("file_encrypted")},
      std::pair{E::FileDecrypted, std::string_view("file_decrypted")},
      std::pair{E::VulnerabilityFound, std::string_view("vulnerability_found")},
      std::pair{E::SystemUpdate, std::string_view("system_update")},
      std::pair{E::SettingsChanged, std::string_view("settings_changed")},
      std::pair{E::ModuleEnabled, std::string_view("module_enabled")},
      std::pair{E::ModuleDisabled, std::string_view("module_disabled")},
  };
};

template <>
struct hx::ipc::RecordSchema<hx::core::RecentActivity> {
  using R = hx::core::RecentActivity;
  static constexpr std::string_view name = "RecentActivity";
  static constexpr auto fields() {
    return std::tuple{field("id", &R::id),
                      field("event_type", &R::event_type),
                      field("title", &R::title),
                      field("description", &R::description),
                      field("severity", &R::severity),
                      field("timestamp", &R::timestamp),
                      field("module", &R::module)};
  }
};
