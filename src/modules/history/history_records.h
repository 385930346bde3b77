#pragma once
// The records of the threat history, its statistics and the EDR timeline.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state/threat_severity.h"
#include "ipc/schema.h"
#include "platform/clock.h"

namespace hx::history {

HX_ENUM(ThreatType, (Malware, "malware"), (Ransomware, "ransomware"), (Phishing, "phishing"),
        (NetworkIntrusion, "network_intrusion"), (DataBreach, "data_breach"),
        (Vulnerability, "vulnerability"), (SuspiciousActivity, "suspicious_activity"),
        (BlockedConnection, "blocked_connection"), (UnauthorizedAccess, "unauthorized_access"),
        (Other, "other"));

// The names the statistics count types under, in the order of ThreatType.
inline constexpr std::array<std::string_view, 10> kThreatTypeDisplayNames = {
    "Malware",       "Ransomware",         "Phishing",          "NetworkIntrusion",   "DataBreach",
    "Vulnerability", "SuspiciousActivity", "BlockedConnection", "UnauthorizedAccess", "Other"};

constexpr std::string_view display_name(ThreatType type) {
  return kThreatTypeDisplayNames[static_cast<std::size_t>(type)];
}

struct ThreatEvent {
  std::string id;
  ThreatType threat_type = ThreatType::Other;
  core::ThreatSeverity severity = core::ThreatSeverity::Medium;
  std::string source;
  std::string description;
  platform::SystemTime timestamp;
  bool resolved = false;
  std::optional<platform::SystemTime> resolved_at;
  std::optional<std::string> action_taken;
  // One of the stand-ins a history starts with when no Security log could be read: shown as
  // such, never counted as a threat.
  bool sample = false;
  // Read from the emulated Windows host's Security log: a record of that host, not an event of
  // this computer.
  bool emulated = false;
};
HX_RECORD(ThreatEvent, id, threat_type, severity, source, description, timestamp, resolved,
          resolved_at, action_taken, sample, emulated);

// The filter of the history; every field may be left out.
struct HistoryQuery {
  std::optional<std::uint32_t> days;
  std::optional<std::string> severity;
  std::optional<std::string> threat_type;  // read, but the history is not filtered by type
  std::optional<bool> resolved;
  std::optional<std::uint64_t> limit;
};
HX_RECORD(HistoryQuery, days, severity, threat_type, resolved, limit);

// ---- Statistics ---------------------------------------------------------------------------

struct SeverityCounts {
  std::uint64_t low = 0;
  std::uint64_t medium = 0;
  std::uint64_t high = 0;
  std::uint64_t critical = 0;
};
HX_RECORD(SeverityCounts, low, medium, high, critical);

struct TypeCount {
  std::string threat_type;  // the display name ("BlockedConnection")
  std::uint64_t count = 0;
  float percentage = 0;
};
HX_RECORD(TypeCount, threat_type, count, percentage);

struct DailyCount {
  std::string date;  // "%Y-%m-%d", UTC
  std::uint64_t count = 0;
  std::uint64_t blocked = 0;
  std::uint64_t resolved = 0;
};
HX_RECORD(DailyCount, date, count, blocked, resolved);

struct HourlyCount {
  std::uint8_t hour = 0;
  std::uint64_t count = 0;
};
HX_RECORD(HourlyCount, hour, count);

struct ThreatTrend {
  std::string direction;  // "up", "down" or "stable"
  float percentage_change = 0;
  std::string comparison_period;
};
HX_RECORD(ThreatTrend, direction, percentage_change, comparison_period);

struct ThreatStats {
  std::uint64_t total_threats = 0;
  std::uint64_t threats_today = 0;
  std::uint64_t threats_this_week = 0;
  std::uint64_t threats_this_month = 0;
  std::uint64_t resolved_threats = 0;
  std::uint64_t unresolved_threats = 0;
  SeverityCounts by_severity;
  std::vector<TypeCount> by_type;
  std::vector<DailyCount> daily_counts;
  std::vector<HourlyCount> hourly_distribution;
  ThreatTrend trend;
  bool emulated = false;  // some counted event was read from the emulated Windows host
};
HX_RECORD(ThreatStats, total_threats, threats_today, threats_this_week, threats_this_month,
          resolved_threats, unresolved_threats, by_severity, by_type, daily_counts,
          hourly_distribution, trend, emulated);

// ---- EDR timeline -------------------------------------------------------------------------

struct EdrTimelineEvent {
  std::string id;
  platform::SystemTime timestamp;
  std::string event_type;  // "process_start" or "network_connect"
  std::string source_process;
  std::uint32_t source_pid = 0;
  std::string target;
  std::string details;
  std::uint8_t risk_score = 0;
  std::vector<std::string> related_events;
};
HX_RECORD(EdrTimelineEvent, id, timestamp, event_type, source_process, source_pid, target, details,
          risk_score, related_events);

}  // namespace hx::history
