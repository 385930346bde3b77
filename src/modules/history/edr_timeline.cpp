/*
 * Builds a risk-sorted snapshot from the text output of two system tools. Process and connection
 * rows are parsed into plain records, each is scored, and the scored rows become events that share
 * one timestamp. Connections are matched to processes by PID: a match links both events by id, and
 * a risky connection also raises the score of its process. Sorting comes last, because the linking
 * step finds process events by their position.
 */
#include "modules/history/edr_timeline.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "core/text/csv_text.h"
#include "core/text/netstat_text.h"
#include "core/text/tool_text.h"
#include "core/text/uuid.h"

namespace hx::history {
namespace {

// Programs attackers use to run code: the end of the lower-cased image name is compared.
constexpr std::array<std::string_view, 8> kScriptHosts = {
    "powershell.exe", "wscript.exe",  "cscript.exe", "mshta.exe",
    "regsvr32.exe",   "certutil.exe", "psexec.exe",  "bitsadmin.exe"};
constexpr std::array<std::string_view, 12> kSystemTools = {
    "cmd.exe", "rundll32.exe", "msiexec.exe", "wmic.exe",    "net.exe",      "net1.exe",
    "sc.exe",  "schtasks.exe", "reg.exe",     "regedit.exe", "taskkill.exe", "at.exe"};
constexpr std::array<std::uint16_t, 3> kProxyPorts = {8080, 8443, 9090};
constexpr std::array<std::uint16_t, 5> kBackdoorPorts = {1337, 4444, 5555, 6666, 31337};

// With the scores below, script hosts (65) and system tools (40) get an event by themselves;
// processes scored 35 or 10 get one only when they own a connection.
constexpr std::uint8_t kProcessEventThreshold = 40;
// Of the scores connection_risk gives, 35 and 80 raise the owning process, while 5, 25 and 30
// leave it alone.
constexpr std::uint8_t kRaisingConnectionRisk = 31;

// Text that does not read as a 32-bit decimal becomes PID 0, so the row is kept.
std::uint32_t read_pid(std::string_view text) {
  return static_cast<std::uint32_t>(core::plain_decimal(text, UINT32_MAX).value_or(0));
}

bool ends_with_any(const std::string& name, std::span<const std::string_view> endings) {
  return std::ranges::any_of(endings, [&](std::string_view end) { return name.ends_with(end); });
}

std::uint8_t process_risk(const TimelineProcess& process) {
  const std::string name = core::ascii_lower(process.name);
  if (ends_with_any(name, kScriptHosts)) return 65;
  if (ends_with_any(name, kSystemTools)) return 40;
  return core::ascii_lower(process.status).find("not responding") != std::string::npos ? 35 : 10;
}

// The order of the port checks matters. A proxy port returns 30 at once, whatever the state or
// address. A backdoor port sets 80, and the high-port rule can only raise a score: an established
// connection to a public address scores 35 on port 50000, but stays at 80 on port 31337.
std::uint8_t connection_risk(const TimelineConnection& connection) {
  const bool established = connection.state == "ESTABLISHED";
  const bool private_remote = is_private_address(connection.remote_address);
  std::uint8_t risk = established && !private_remote ? 25 : 5;
  const auto port = core::plain_decimal(connection.remote_port, UINT16_MAX);
  if (!port) return risk;
  if (std::ranges::find(kProxyPorts, *port) != kProxyPorts.end()) return 30;
  if (std::ranges::find(kBackdoorPorts, *port) != kBackdoorPorts.end()) risk = 80;
  if (*port > 10000 && !private_remote && established) risk = std::max<std::uint8_t>(risk, 35);
  return risk;
}

bool private_ipv4_172(std::string_view host) {
  if (!host.starts_with("172.")) return false;
  host.remove_prefix(4);
  const auto second = core::plain_decimal(host.substr(0, host.find('.')), UINT32_MAX);
  return second && *second >= 16 && *second <= 31;
}

EdrTimelineEvent process_event(const TimelineProcess& process, std::uint8_t risk,
                               platform::SystemTime now) {
  return {
      core::new_uuid_string(),
      now,
      "process_start",
      process.name,
      process.pid,
      process.name,
      "Session: " + process.session + ", Status: " + process.status + ", Memory: " + process.memory,
      risk,
      {}};
}

EdrTimelineEvent connection_event(const TimelineConnection& connection, std::string source,
                                  platform::SystemTime now) {
  return {core::new_uuid_string(),
          now,
          "network_connect",
          std::move(source),
          connection.pid,
          connection.remote_address + ":" + connection.remote_port,
          connection.protocol + " " + connection.state + " Local=" + connection.local_address +
              ":" + connection.local_port,
          connection_risk(connection),
          {}};
}

// The first process with the PID names the connection; an unknown owner shows as, for example,
// "PID:1234".
std::string source_of(const std::vector<TimelineProcess>& processes, std::uint32_t pid) {
  auto owner = std::ranges::find(processes, pid, &TimelineProcess::pid);
  return owner == processes.end() ? "PID:" + std::to_string(pid) : owner->name;
}

}  // namespace

std::pair<std::string, std::string> split_host_port(std::string_view text) {
  // Brackets are tried before colons because an IPv6 address contains colons itself: a "[::1]"
  // without a port would otherwise be split inside the address. For "[::1]:49670" the rest is
  // ":49670", and dropping its first character leaves the port.
  if (const auto bracket = text.rfind(']'); bracket != std::string_view::npos) {
    const std::string_view after = text.substr(bracket + 1);
    return {std::string(text.substr(0, bracket + 1)),
            after.empty() ? "0" : std::string(after.substr(1))};
  }
  if (const auto colon = text.rfind(':'); colon != std::string_view::npos)
    return {std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
  return {std::string(text), "0"};
}

bool is_private_address(std::string_view host) {
  constexpr std::array<std::string_view, 5> kPrivatePrefixes = {"10.", "127.", "192.168.",
                                                                "169.254.", "[::"};
  if (host == "*" || host == "0.0.0.0") return true;
  if (std::ranges::any_of(kPrivatePrefixes, [&](auto p) { return host.starts_with(p); }))
    return true;
  return private_ipv4_172(host);
}

std::vector<TimelineProcess> parse_tasklist_csv(std::string_view output) {
  std::vector<TimelineProcess> processes;
  const auto lines = core::text_lines(output, core::kToolOutputLines);
  // Starts at 1 because the first line holds the column headings.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto fields = core::csv_fields(lines[i]);
    // Field 5 is the highest index read below, so a shorter row has to be skipped.
    if (fields.size() < 6) continue;
    processes.push_back(
        {fields[0], fields[2] + " #" + fields[3], fields[4], fields[5], read_pid(fields[1])});
  }
  return processes;
}

namespace {

TimelineConnection timeline_connection(const core::NetstatFields& fields) {
  TimelineConnection row;
  row.protocol = fields.protocol;
  std::tie(row.local_address, row.local_port) = split_host_port(fields.local);
  const bool udp = fields.protocol == "UDP";
  // A UDP row names its foreign address only when it has one ("*:*" when idle).
  if (udp && fields.remote.find(':') == std::string_view::npos)
    row.remote_address = row.remote_port = "*";
  else
    std::tie(row.remote_address, row.remote_port) = split_host_port(fields.remote);
  // With this state a UDP row never counts as established in connection_risk, so only its port can
  // lift it above 5.
  row.state = udp ? "STATELESS" : std::string(fields.state);
  row.pid = read_pid(fields.pid);
  return row;
}

}  // namespace

std::vector<TimelineConnection> timeline_connections(std::string_view netstat_output) {
  std::vector<TimelineConnection> connections;
  for (const auto& fields : core::netstat_field_rows(netstat_output))
    connections.push_back(timeline_connection(fields));
  return connections;
}

std::vector<EdrTimelineEvent> build_edr_timeline(const std::vector<TimelineProcess>& processes,
                                                 const std::vector<TimelineConnection>& connections,
                                                 platform::SystemTime now) {
  // Collected before the processes are visited, since owning a connection is enough to keep a
  // low-risk process.
  std::unordered_set<std::uint32_t> connected;
  for (const auto& connection : connections) connected.insert(connection.pid);

  std::vector<EdrTimelineEvent> events;
  std::unordered_map<std::uint32_t, std::size_t> process_events;  // pid -> index in `events`
  for (const auto& process : processes) {
    const std::uint8_t risk = process_risk(process);
    if (!connected.contains(process.pid) && risk < kProcessEventThreshold) continue;
    // An index is stored because `events` keeps growing and a pointer could dangle after a
    // reallocation. If a PID occurs twice, the later event is the one that gets linked.
    process_events[process.pid] = events.size();
    events.push_back(process_event(process, risk, now));
  }
  for (const auto& connection : connections) {
    auto event = connection_event(connection, source_of(processes, connection.pid), now);
    if (auto owner = process_events.find(connection.pid); owner != process_events.end()) {
      // This reference must not be used after the push_back at the end of the loop body, which may
      // move the events. The raise is a third of the connection's score, capped at 100: a process
      // at 40 owning a connection at 80 becomes 40 + 26 = 66, and further risky connections add to
      // that.
      EdrTimelineEvent& process = events[owner->second];
      event.related_events.push_back(process.id);
      process.related_events.push_back(event.id);
      if (event.risk_score >= kRaisingConnectionRisk)
        process.risk_score =
            static_cast<std::uint8_t>(std::min(100, process.risk_score + event.risk_score / 3));
    }
    events.push_back(std::move(event));
  }
  // Must stay after the linking loop, as it makes the stored indexes stale. Timestamps are equal
  // within a snapshot, so events of equal risk keep their insertion order, processes before
  // connections.
  std::ranges::stable_sort(events, [](const EdrTimelineEvent& a, const EdrTimelineEvent& b) {
    if (a.risk_score != b.risk_score) return a.risk_score > b.risk_score;
    return a.timestamp > b.timestamp;
  });
  return events;
}

std::vector<EdrTimelineEvent> get_edr_timeline() {
  const auto now = platform::clock().now();
  std::vector<TimelineProcess> processes;
  if (auto tasklist = core::run_tool_text("tasklist", {"/v", "/fo", "csv"});
      tasklist && tasklist->exit_code == 0)
    processes = parse_tasklist_csv(tasklist->out);
  std::vector<TimelineConnection> connections;
  // The tools run one after the other, so a connection may belong to a process that the earlier
  // list lacks; source_of then falls back to the PID.
  if (auto netstat = core::run_tool_text("netstat", {"-ano"}); netstat && netstat->exit_code == 0)
    connections = timeline_connections(netstat->out);
  return build_edr_timeline(processes, connections, now);
}

}  // namespace hx::history
