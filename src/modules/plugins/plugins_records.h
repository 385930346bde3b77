#pragma once
// Plugin records. A plugin is a catalogue entry with a switch: no plugin code is ever loaded or
// run, and nothing a record names (homepage, entry point, configuration) is ever fetched.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/bounded.h"
#include "ipc/json.h"
#include "ipc/schema.h"
#include "platform/clock.h"

namespace hx::plugins {

HX_ENUM(PluginCategory, (Scanner, "scanner"), (Firewall, "firewall"), (Encryption, "encryption"),
        (NetworkMonitor, "network_monitor"), (VulnerabilityScanner, "vulnerability_scanner"),
        (ThreatIntelligence, "threat_intelligence"), (DataProtection, "data_protection"),
        (Authentication, "authentication"), (Reporting, "reporting"), (Integration, "integration"),
        (Other, "other"));
HX_ENUM(PluginPermission, (FileSystemRead, "file_system_read"),
        (FileSystemWrite, "file_system_write"), (NetworkAccess, "network_access"),
        (SystemInfo, "system_info"), (ProcessList, "process_list"),
        (RegistryAccess, "registry_access"), (AdminPrivileges, "admin_privileges"),
        (NotificationSend, "notification_send"), (SettingsModify, "settings_modify"));
// Only Active and Inactive are ever assigned, following `enabled`.
HX_ENUM(PluginStatus, (Active, "active"), (Inactive, "inactive"), (Error, "error"),
        (Updating, "updating"), (Installing, "installing"));

struct Plugin {
  std::string id;
  std::string name;
  std::string version;
  std::string description;
  std::string author;
  std::optional<std::string> homepage;
  PluginCategory category = PluginCategory::Other;
  bool enabled = false;
  platform::SystemTime installed_at;
  std::optional<platform::SystemTime> updated_at;
  std::vector<PluginPermission> permissions;
  ipc::Json config;  // an object; kept as given, never read
  PluginStatus status = PluginStatus::Inactive;
};
HX_RECORD(Plugin, id, name, version, description, author, homepage, category, enabled, installed_at,
          updated_at, permissions, config, status);

// What a manifest from outside may hold, so that no caller can make the registry keep texts or
// lists of any size it likes.
inline constexpr std::size_t kMaxManifestTextBytes = 4096;
inline constexpr std::size_t kMaxDescriptionBytes = 65536;
inline constexpr std::size_t kMaxPermissions = 256;
using ManifestText = ipc::Bounded<std::string, kMaxManifestTextBytes>;

struct PluginManifest {
  ManifestText name;
  ManifestText version;
  ipc::Bounded<std::string, kMaxDescriptionBytes> description;
  ManifestText author;
  std::optional<ManifestText> homepage;
  PluginCategory category = PluginCategory::Other;
  ipc::Bounded<std::vector<PluginPermission>, kMaxPermissions> permissions;
  ManifestText min_app_version;
  ManifestText entry_point;
  std::optional<ipc::Json> config_schema;  // read, never kept
};
HX_RECORD(PluginManifest, name, version, description, author, homepage, category, permissions,
          min_app_version, entry_point, config_schema);

struct PluginHealth {
  bool healthy = false;
  std::string message;
  platform::SystemTime last_check;
  std::uint64_t uptime_seconds = 0;
};
HX_RECORD(PluginHealth, healthy, message, last_check, uptime_seconds);

struct PluginStats {
  std::uint64_t invocations = 0;
  std::uint64_t errors = 0;
  // A 32-bit figure held widened, so that it is written 45.20000076293945 rather than 45.2.
  double avg_response_ms = 0;
  std::optional<platform::SystemTime> last_invoked;
};
HX_RECORD(PluginStats, invocations, errors, avg_response_ms, last_invoked);

struct PluginInfo {
  Plugin plugin;
  PluginManifest manifest;
  PluginHealth health;
  PluginStats stats;
};
HX_RECORD(PluginInfo, plugin, manifest, health, stats);

}  // namespace hx::plugins
