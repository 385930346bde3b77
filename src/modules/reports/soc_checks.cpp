/*
 * Builds the SOC review by running four Windows tools and scoring what they print. Each check
 * takes one tool's text, parses it into rows or entries, counts what it looks for and turns the
 * counts into findings, recommendations, a status and a score. A check that gets no output, or
 * none it can parse, returns a no-data section instead of a score. The checks share no state and
 * run no tools themselves, so they can be called with any captured text.
 */
#include "modules/reports/soc_checks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "core/text/csv_text.h"
#include "core/text/netstat_text.h"
#include "modules/reports/report_tools.h"
#include "platform/ascii_text.h"

namespace hx::reports {
namespace {

using platform::ascii_lower;
using platform::equal_ignoring_ascii_case;

// Searched for inside the lower-cased image name, so entries must be lower case; "PsExec64.exe"
// matches "psexec".
constexpr std::array<std::string_view, 8> kSuspiciousNames{
    "mimikatz", "cobaltstrike", "meterpreter", "psexec", "ncat", "netcat", "lazagne", "procdump"};

// Each port is compared with both ends of a connection; the label only appears in the finding.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 6> kHighRiskPorts{{
    {4444, "Metasploit default"},
    {5555, "Common RAT"},
    {1337, "Hacker convention"},
    {31337, "Back Orifice"},
    {6667, "IRC C2"},
    {8443, "Alternate HTTPS / C2"},
}};

// Compared with the service names in the sc listing, ignoring ASCII case.
constexpr std::array<std::string_view, 6> kCriticalServices{"wuauserv",  "wscsvc",   "mpssvc",
                                                            "windefend", "eventlog", "bits"};

// Columns of `tasklist /v /fo csv`.
constexpr std::size_t kUserColumn = 6;
// Column numbers count from zero.
constexpr std::size_t kWindowTitleColumn = 8;

// Keeps the score within 0 to 100 for penalties of zero or more: seven suspicious matches cost 105
// and give 0, not -5.
float floored_score(int penalty) {
  return static_cast<float>(std::max(0, 100 - penalty));
}

// A row too short to have the column counts as not "N/A", so a cut-off line is never read out of
// range.
bool field_is_na(const std::vector<std::string>& fields, std::size_t column) {
  return column < fields.size() && equal_ignoring_ascii_case(fields[column], "N/A");
}

// The data rows of the CSV listing, the header line left out.
std::vector<std::vector<std::string>> process_rows(std::string_view output) {
  std::vector<std::vector<std::string>> rows;
  const auto lines = output_lines(output);
  // Starts at 1 to pass over the header; an output of no lines or one gives no rows.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    auto fields = core::csv_fields(lines[i]);
    // Rows kept here have a non-empty first field, which lets the process check read fields[0]
    // without testing.
    if (!fields.empty() && !fields[0].empty()) rows.push_back(std::move(fields));
  }
  return rows;
}

struct ServiceEntry {
  std::string name;
  std::string state;  // "RUNNING", "STOPPED", ... as sc writes it
};

// Reads the listing as a sequence: a SERVICE_NAME line opens an entry, and the STATE line after it
// fills that entry. A STATE line before any name is ignored.
std::vector<ServiceEntry> service_entries(std::string_view output) {
  std::vector<ServiceEntry> entries;
  for (std::string_view line : output_lines(output)) {
    if (auto name = labelled_value(line, "SERVICE_NAME")) {
      entries.push_back({std::string(*name), ""});
    } else if (auto state = labelled_value(line, "STATE"); state && !entries.empty()) {
      const auto words = platform::blank_separated_words(*state);
      // The last word is the state: "4  RUNNING" gives "RUNNING". Only the first non-empty STATE
      // value of a service is kept.
      if (!words.empty() && entries.back().state.empty()) entries.back().state = words.back();
    }
  }
  return entries;
}

}  // namespace

ReportSection check_running_processes(const ToolOutputText& tasklist) {
  std::string title = "Running Processes";
  // A tool that could not run gives an empty list of the same type, so it takes the same no-data
  // path as an output without rows.
  const auto rows = tasklist ? process_rows(tasklist->out) : decltype(process_rows("")){};
  if (rows.empty()) return no_data_section(std::move(title), "tasklist");
  ReportSection section{.title = std::move(title)};
  section.findings.push_back("Total running processes: " + std::to_string(rows.size()));
  int suspicious = 0;
  int shells = 0;
  for (const auto& fields : rows) {
    const auto image = ascii_lower(fields[0]);
    for (std::string_view name : kSuspiciousNames) {
      // There is no break after a match, so an image name containing two listed names is reported
      // and penalised twice.
      if (!image.contains(name)) continue;
      section.findings.push_back("Suspicious process detected matching '" + std::string(name) +
                                 "': " + fields[0]);
      ++suspicious;
    }
    const bool shell = image.contains("powershell") || image.contains("cmd.exe");
    if (shell && (field_is_na(fields, kUserColumn) || field_is_na(fields, kWindowTitleColumn)))
      ++shells;
  }
  if (shells > 0) {
    section.findings.push_back(std::to_string(shells) +
                               " shell processes running without verified signature");
    section.recommendations.push_back("Review unsigned shell processes for legitimacy");
  }
  if (suspicious > 0)
    section.recommendations.push_back(
        "Immediately investigate flagged processes and consider isolation");
  recommend_when_none(section, "No immediate action required \u2014 continue periodic monitoring");
  section.status = suspicious > 0 ? "FAIL" : "PASS";
  // Suspicious matches decide the score alone: two give 100 - 30 = 70, whatever the shell count.
  // Shells without a match lower it to 85 but leave the status at "PASS".
  section.score = suspicious > 0 ? floored_score(15 * suspicious) : shells > 0 ? 85.0f : 100.0f;
  return section;
}

ReportSection check_network_connections(const ToolOutputText& netstat) {
  std::string title = "Network Connections";
  if (!netstat) return no_data_section(std::move(title), "netstat");
  int established = 0;
  int listening = 0;
  // Separates a readable listing with no hits, which scores 100, from text with no connection
  // rows, which has no score to give.
  bool any_row = false;
  std::vector<std::string> hits;
  for (std::string_view line : output_lines(netstat->out)) {
    const auto row = core::parse_netstat_row(line);
    if (!row) continue;
    any_row = true;
    if (equal_ignoring_ascii_case(row->state, "ESTABLISHED")) ++established;
    if (equal_ignoring_ascii_case(row->state, "LISTENING")) ++listening;
    for (const auto& [port, label] : kHighRiskPorts) {
      // A row with the same listed port at both ends is one hit; local 4444 with remote 5555 is
      // two.
      if (row->local.port != port && row->remote.port != port) continue;
      hits.push_back("Port " + std::to_string(port) + " (" + std::string(label) + ") \u2014 " +
                     std::string(platform::trim_ascii(line)));
    }
  }
  if (!any_row) return no_data_section(std::move(title), "netstat");
  const int h = static_cast<int>(hits.size());
  ReportSection section{.title = std::move(title),
                        .findings = {"ESTABLISHED connections: " + std::to_string(established),
                                     "LISTENING ports: " + std::to_string(listening)}};
  if (h > 0) {
    section.findings.push_back(std::to_string(h) + " connection(s) on high-risk ports");
    section.findings.insert(section.findings.end(), hits.begin(), hits.end());
    section.recommendations.push_back(
        "Investigate connections on unusual ports for C2 or RAT activity");
  }
  // Strictly more than 50, the same limit the score uses below; exactly 50 changes nothing.
  if (listening > 50)
    section.recommendations.push_back(
        "Unusually high number of listening ports \u2014 review for unnecessary services");
  recommend_when_none(section, "Network connections appear normal \u2014 continue monitoring");
  section.status = h > 0 ? "FAIL" : "PASS";
  // Hits outrank the listening count: three give 40, five or more give 0. Over 50 listeners
  // without a hit gives 75 and still "PASS".
  section.score = h > 0 ? floored_score(20 * h) : listening > 50 ? 75.0f : 100.0f;
  return section;
}

ReportSection check_windows_services(const ToolOutputText& sc) {
  std::string title = "Windows Services";
  const auto entries = sc ? service_entries(sc->out) : std::vector<ServiceEntry>{};
  if (entries.empty()) return no_data_section(std::move(title), "sc");
  auto count_in = [&](std::string_view state) {
    // Matches the state exactly, so entries in neither state, such as pending ones, appear in
    // neither count.
    return std::ranges::count_if(entries, [&](const auto& e) { return e.state == state; });
  };
  ReportSection section{.title = std::move(title),
                        .findings = {"Running services: " + std::to_string(count_in("RUNNING")),
                                     "Stopped services: " + std::to_string(count_in("STOPPED"))}};
  int stopped = 0;
  for (std::string_view name : kCriticalServices) {
    // Counts a critical service once, even if it is listed twice. One absent from the listing or
    // in another state adds no penalty.
    const bool is_stopped = std::ranges::any_of(entries, [&](const ServiceEntry& e) {
      return equal_ignoring_ascii_case(e.name, name) && e.state == "STOPPED";
    });
    if (!is_stopped) continue;
    section.findings.push_back("Critical security service '" + std::string(name) +
                               "' is STOPPED \u26A0");
    section.recommendations.push_back("Start the '" + std::string(name) + "' service immediately");
    ++stopped;
  }
  recommend_when_none(section, "All critical security services running \u2014 no action needed");
  section.status = stopped > 0 ? "WARN" : "PASS";
  // Two stopped services give 60 and five or more give 0, yet the status goes no lower than
  // "WARN".
  section.score = floored_score(20 * stopped);
  return section;
}

std::vector<ReportSection> run_soc_checks() {
  // All four tools finish before the first output is judged.
  const auto tasklist =
      core::run_tool_text("tasklist", {"/v", "/fo", "csv"}, platform::kToolTimeLimit);
  const auto netsh = run_netsh_firewall_profiles();
  const auto netstat = core::run_tool_text("netstat", {"-ano"}, platform::kToolTimeLimit);
  const auto sc = core::run_tool_text("sc", {"query", "type=", "service", "state=", "all"},
                                      platform::kToolTimeLimit);
  // The program name beside each check must be the tool whose text it read, since it accompanies
  // that section as its source.
  return {sourced(check_running_processes(tasklist), "tasklist"),
          sourced(check_firewall_profiles(netsh), "netsh"),
          sourced(check_network_connections(netstat), "netstat"),
          sourced(check_windows_services(sc), "sc")};
}

}  // namespace hx::reports
