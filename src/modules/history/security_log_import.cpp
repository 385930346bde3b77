/*
 * Turns the Windows Security log into threat events for the history. The log tool is run with a
 * filter query, its output is cut into one piece per event, and each piece is reduced to an id, a
 * time, a source and a description. Pieces without a readable id, or with one that is not kept,
 * are dropped. When nothing remains, marked sample events take the place of the result.
 */
#include "modules/history/security_log_import.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "core/text/tool_text.h"
#include "core/text/uuid.h"
#include "modules/history/event_xml.h"
#include "platform/time_text.h"
#include "platform/value_source.h"

namespace hx::history {
namespace {

using core::ThreatSeverity;
using std::chrono::seconds;

// The ids here and the cases in classify belong together: an id selected only here is dropped
// there, and a case added only there gets no events from this query. The time limit is in
// milliseconds and equals 24 hours.
constexpr std::string_view kQuery =
    "*[System[(EventID=4625 or EventID=4648 or EventID=4688 or EventID=4697 or EventID=5156 or "
    "EventID=5157 or EventID=1102) and TimeCreated[timediff(@SystemTime) <= 86400000]]]";

// The programs whose start (event 4688) is worth showing: tried against the end of the whole path.
constexpr std::array<std::string_view, 16> kSuspiciousPrograms = {
    "powershell.exe", "cmd.exe",      "wscript.exe",   "cscript.exe", "mshta.exe",  "regsvr32.exe",
    "rundll32.exe",   "certutil.exe", "bitsadmin.exe", "msiexec.exe", "psexec.exe", "wmic.exe",
    "net.exe",        "net1.exe",     "sc.exe",        "schtasks.exe"};

std::string or_default(std::string value, std::string_view fallback) {
  return value.empty() ? std::string(fallback) : value;
}

// The tag has to match exactly, without attributes. A missing tag or a number that does not read
// gives nullopt, and read_event then drops the piece.
std::optional<std::uint32_t> event_id(std::string_view piece) {
  constexpr std::string_view kOpen = "<EventID>";
  const auto open = piece.find(kOpen);
  if (open == std::string_view::npos) return std::nullopt;
  const auto start = open + kOpen.size();
  const auto close = piece.find("</EventID>", start);
  if (close == std::string_view::npos) return std::nullopt;
  const auto id =
      core::plain_decimal(core::trim_ascii(piece.substr(start, close - start)), UINT32_MAX);
  if (!id) return std::nullopt;
  return static_cast<std::uint32_t>(*id);
}

// Windows writes seven fraction digits; the time reader keeps microseconds, as Windows means them.
std::string with_six_fraction_digits(std::string text) {
  const auto dot = text.find('.');
  if (dot == std::string::npos) return text;
  std::size_t end = dot + 1;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  // Erases from the seventh digit on: ".1234567Z" has seven digits, so one character goes and
  // ".123456Z" remains. Six digits or fewer stay as they are.
  if (end - dot - 1 > 6) text.erase(dot + 7, end - dot - 7);
  return text;
}

// A missing or unreadable time falls back to `now`, so the event is kept and sorts as a recent
// one.
platform::SystemTime event_time(std::string_view piece, platform::SystemTime now) {
  const std::string created = xml_attribute_value(piece, "TimeCreated", "SystemTime");
  if (created.empty()) return now;
  auto parsed = platform::parse_rfc3339(with_six_fraction_digits(created));
  return parsed ? *parsed : now;
}

std::string event_source(std::string_view piece) {
  std::string_view name;
  // `name` is only a view into this string, which therefore has to live until the return makes its
  // copy.
  const std::string provider = xml_attribute_value(piece, "Provider", "Name");
  name = provider;
  // "Microsoft-Windows-Security-Auditing" becomes "Security-Auditing"; when nothing is left, or
  // there was no provider, a fixed name is used.
  constexpr std::string_view kPrefix = "Microsoft-Windows-";
  while (name.starts_with(kPrefix)) name.remove_prefix(kPrefix.size());
  return name.empty() ? "Windows Security" : std::string(name);
}

// The path is lowered first because the table is in lower case; comparing only the end lets a full
// path such as C:\Windows\System32\cmd.exe match "cmd.exe".
bool is_suspicious_program(const std::string& path) {
  const std::string lower = core::ascii_lower(path);
  return std::ranges::any_of(kSuspiciousPrograms,
                             [&](std::string_view name) { return lower.ends_with(name); });
}

// The user is always mentioned, if need be as "unknown", while the address and the workstation are
// added only when the event has them.
std::string failed_logon(std::string_view piece) {
  std::string text = "Failed login attempt for user '" +
                     or_default(xml_data_field(piece, "TargetUserName"), "unknown") + "'";
  const std::string address = xml_data_field(piece, "IpAddress");
  if (!address.empty() && address != "-") text += " from " + address;
  const std::string workstation = xml_data_field(piece, "WorkstationName");
  if (!workstation.empty() && workstation != "-") text += " (" + workstation + ")";
  return text;
}

std::string firewall_decision(std::string_view piece, std::string_view verb) {
  return "Firewall " + std::string(verb) +
         " connection: " + or_default(xml_data_field(piece, "Application"), "unknown") + " -> " +
         or_default(xml_data_field(piece, "DestAddress"), "?") + ":" +
         or_default(xml_data_field(piece, "DestPort"), "?");
}

// The part of a ThreatEvent that depends on the event id; read_event fills in the rest.
struct Classified {
  ThreatType type;
  ThreatSeverity severity;
  std::string description;
};

// What the history makes of one event; none for an id it does not keep.
std::optional<Classified> classify(std::uint32_t id, std::string_view piece) {
  switch (id) {
    case 1102:
      return Classified{ThreatType::SuspiciousActivity, ThreatSeverity::Critical,
                        "Security audit log was cleared"};
    case 4625:
      return Classified{ThreatType::UnauthorizedAccess, ThreatSeverity::High, failed_logon(piece)};
    case 4648:
      return Classified{ThreatType::SuspiciousActivity, ThreatSeverity::Medium,
                        "Explicit credential use: user '" +
                            or_default(xml_data_field(piece, "TargetUserName"), "unknown") +
                            "' targeting '" +
                            or_default(xml_data_field(piece, "TargetServerName"), "unknown") + "'"};
    case 4688: {
      const std::string program = xml_data_field(piece, "NewProcessName");
      // Process starts are the one selected kind that is filtered further: a program outside the
      // list, or an event without a program name, yields nothing.
      if (!is_suspicious_program(program)) return std::nullopt;
      std::string text = "Suspicious process created: " + program;
      const std::string parent = xml_data_field(piece, "ParentProcessName");
      if (!parent.empty()) text += " by " + parent;
      return Classified{ThreatType::SuspiciousActivity, ThreatSeverity::Medium, text};
    }
    case 4697:
      return Classified{
          ThreatType::Malware, ThreatSeverity::Critical,
          "New service installed: " + or_default(xml_data_field(piece, "ServiceName"), "unknown") +
              " (" + or_default(xml_data_field(piece, "ServiceFileName"), "unknown path") + ")"};
    case 5156:
      return Classified{ThreatType::BlockedConnection, ThreatSeverity::Low,
                        firewall_decision(piece, "allowed")};
    case 5157:
      return Classified{ThreatType::BlockedConnection, ThreatSeverity::Medium,
                        firewall_decision(piece, "blocked")};
    default:
      return std::nullopt;
  }
}

std::optional<ThreatEvent> read_event(std::string_view piece, platform::SystemTime now) {
  const auto id = event_id(piece);
  if (!id) return std::nullopt;
  const auto timestamp = event_time(piece, now);
  auto classified = classify(*id, piece);
  if (!classified) return std::nullopt;
  ThreatEvent event;
  // The id is made here and not taken from the log, so reading the same log entry again gives an
  // event with a different id.
  event.id = core::new_uuid_string();
  event.threat_type = classified->type;
  event.severity = classified->severity;
  event.source = event_source(piece);
  event.description = std::move(classified->description);
  event.timestamp = timestamp;
  return event;
}

ThreatEvent sample(platform::SystemTime at, std::string source, std::string description,
                   ThreatSeverity severity, ThreatType type) {
  ThreatEvent event;
  event.id = core::new_uuid_string();
  event.threat_type = type;
  event.severity = severity;
  event.source = std::move(source);
  event.description = std::move(description);
  event.timestamp = at;
  event.sample = true;
  return event;
}

}  // namespace

std::vector<std::string> security_log_query_args() {
  // Newest first together with the cap of 500 means that on a busy log the oldest events of the
  // day are the ones left out.
  return {"qe", "Security", "/rd:true", "/f:xml", "/c:500", "/q:" + std::string(kQuery)};
}

std::vector<ThreatEvent> parse_security_events(std::string_view output, platform::SystemTime now) {
  std::vector<ThreatEvent> events;
  // The trailing space keeps "<EventID>", "<EventData>" and a surrounding "<Events>" from being
  // taken for the start of an event.
  constexpr std::string_view kEventStart = "<Event ";
  for (;;) {
    // Each pass reads the text before the next start. The first piece is whatever precedes the
    // first event and drops out for lack of an id; for the last piece `next` is npos and substr
    // takes the whole rest, which is why the loop ends only after reading it.
    const auto next = output.find(kEventStart);
    if (auto event = read_event(output.substr(0, next), now)) events.push_back(std::move(*event));
    if (next == std::string_view::npos) break;
    output.remove_prefix(next + kEventStart.size());
  }
  // Newest first. Times that fell back to `now` can break the order of the log, and events with
  // equal times stay in the order they were printed.
  std::ranges::stable_sort(events, std::ranges::greater{}, &ThreatEvent::timestamp);
  return events;
}

// The three samples lie 30 minutes, 2 hours and 6 hours back, already newest first like parsed
// events. Each resolution time has to fall after its event: the first is resolved 60 seconds later
// (1800 - 1740), the last one hour later (21600 - 18000).
std::vector<ThreatEvent> sample_threat_events(platform::SystemTime now) {
  auto blocked = sample(now - seconds(1800), "Windows Firewall",
                        "Outbound connection blocked by firewall policy", ThreatSeverity::Low,
                        ThreatType::BlockedConnection);
  blocked.resolved = true;
  blocked.resolved_at = now - seconds(1740);
  blocked.action_taken = "Connection blocked by firewall rule";
  auto process = sample(now - seconds(7200), "Security Auditing",
                        "Unusual process creation detected: powershell.exe with encoded command",
                        ThreatSeverity::Medium, ThreatType::SuspiciousActivity);
  auto logons =
      sample(now - seconds(21600), "Security Auditing", "Multiple failed login attempts detected",
             ThreatSeverity::High, ThreatType::UnauthorizedAccess);
  logons.resolved = true;
  logons.resolved_at = now - seconds(18000);
  logons.action_taken = "Account temporarily locked";
  return {std::move(blocked), std::move(process), std::move(logons)};
}

std::vector<ThreatEvent> import_security_event_log() {
  std::vector<ThreatEvent> events;
  auto ran = core::run_tool_text("wevtutil", security_log_query_args());
  if (ran && ran->exit_code == 0) events = parse_security_events(ran->out, platform::clock().now());
  // Reached when the tool failed and also when it ran but no event was kept. Returning here leaves
  // the samples' `emulated` flag at false.
  if (events.empty()) return sample_threat_events(platform::clock().now());
  const bool emulated =
      platform::tool_source("wevtutil") == platform::ValueSource::EmulatedWindowsHost;
  // All events come from one tool run, so they share a single origin.
  for (auto& event : events) event.emulated = emulated;
  return events;
}

}  // namespace hx::history
