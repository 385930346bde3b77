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

HX_ENUM(ActivityKind, (ScanStarted, "scan_started"), (ScanCompleted, "scan_completed"),
        (ThreatDetected, "threat_detected"), (ThreatQuarantined, "threat_quarantined"),
        (FirewallBlocked, "firewall_blocked"), (FileEncrypted, "file_encrypted"),
        (FileDecrypted, "file_decrypted"), (VulnerabilityFound, "vulnerability_found"),
        (SystemUpdate, "system_update"), (SettingsChanged, "settings_changed"),
        (ModuleEnabled, "module_enabled"), (ModuleDisabled, "module_disabled"));

struct RecentActivity {
  std::string id;
  ActivityKind event_type = ActivityKind::SystemUpdate;
  std::string title;
  std::string description;
  ThreatSeverity severity = ThreatSeverity::Low;
  platform::SystemTime timestamp;
  std::string module;
};
HX_RECORD(RecentActivity, id, event_type, title, description, severity, timestamp, module);

// A new entry made by the system itself: fresh id, severity low, module "system", now.
RecentActivity new_activity_event(ActivityKind kind, std::string title, std::string description);

}  // namespace hx::core
