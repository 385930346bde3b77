// The compliance and SOC reports on the emulated host: each check (its tool run and its reading)
// and each report, beside `ps` and `ss` reading what tasklist and netstat read; then the
// rendering of 4 × 5,000 findings full of the escaped characters beside sed doing the same four
// escapes. Medians of 10 runs.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "modules/reports/report_render.h"
#include "modules/reports/report_tools.h"
#include "modules/reports/reports_commands.h"
#include "modules/reports/soc_checks.h"
#include "platform/emulated_windows/host.h"
#include "platform/emulated_windows/state.h"
#include "platform/tool_runner.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
namespace reports = hx::reports;
using Clock = std::chrono::steady_clock;

// Has to stay even for the averaging in median_ms. The table heading spells out "median of 10" as
// text, so it must be changed along with this value.
constexpr int kRuns = 10;
constexpr int kSections = 4;
constexpr int kFindingsPerSection = 5'000;

// With an even number of runs there is no single middle time, so the two central ones are
// averaged: for 10 sorted times, those at index 4 and 5.
double median_ms(const std::function<void()>& call) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    call();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::ranges::sort(times);
  return (times[kRuns / 2 - 1] + times[kRuns / 2]) / 2;
}

void row(const std::string& what, double ms) {
  fmt::print("{:<52} {:>10.2f}\n", what, ms);
}

// The tool runs inside the timed call, so the figure covers starting it, collecting its text and
// `check` reading that text. The section that `check` returns is dropped.
double check_row(const std::string& what, const std::string& program, std::vector<std::string> args,
                 reports::ReportSection (*check)(const reports::ToolOutputText&)) {
  const double ms = median_ms(
      [&] { (void)check(hx::core::run_tool_text(program, args, hx::platform::kToolTimeLimit)); });
  row(what, ms);
  return ms;
}

// A real program, as the machine runs it; none when it is missing.
std::optional<double> peer_ms(const std::string& what, const std::string& program,
                              std::vector<std::string> args) {
  // This first run is an untimed probe: if the program cannot be run, the row says so and the
  // caller gets no value to compare with. It goes straight to the process runner, so an emulated
  // tool cannot stand in for the real one.
  if (!hx::platform::process_tool_runner().run({program, args})) {
    fmt::print("{:<52} missing\n", what);
    return std::nullopt;
  }
  const double ms = median_ms([&] {
    (void)hx::platform::process_tool_runner().run({program, args});
  });
  row(what, ms);
  return ms;
}

// Holds all four characters that the sed script escapes: 3 `<`, 4 `>`, 3 `&` and 8 double quotes.
// The number keeps the findings distinct.
std::string hostile_finding(int i) {
  return fmt::format("<script>alert(\"{}\")</script> & <img src=\"x\" onerror=\"y\"> && \"q\" >",
                     i);
}

// Prints one row for each check, then the three reports, then the real peers. The SOC time is kept
// because the closing verdict needs it.
void checks_and_reports() {
  fmt::print("{:<52} {:>10}\n", "run (median of 10)", "ms");
  check_row("Data Encryption (manage-bde -status)", "manage-bde", {"-status"},
            reports::check_data_encryption);
  check_row("Audit Logging (auditpol /get /category:*)", "auditpol", {"/get", "/category:*"},
            reports::check_audit_logging);
  check_row("Access Control (net user)", "net", {"user"}, reports::check_access_control);
  check_row("Firewall Status (netsh advfirewall show allprofiles)", "netsh",
            {"advfirewall", "show", "allprofiles"}, reports::check_firewall_profiles);
  // The adjacent literals join into a single argument, so powershell receives the whole pipeline
  // as one command string.
  check_row("Anti-Malware (powershell Get-MpComputerStatus)", "powershell",
            {"-NoProfile", "-Command",
             "Get-MpComputerStatus | Select-Object -Property AMServiceEnabled,AntivirusEnabled,"
             "RealTimeProtectionEnabled,AntivirusSignatureLastUpdated | Format-List"},
            reports::check_anti_malware);
  check_row("Workstation (powershell Get-ItemProperty)", "powershell",
            {"-NoProfile", "-Command",
             "Get-ItemProperty -Path 'HKCU:\\Control Panel\\Desktop' -Name "
             "ScreenSaverIsSecure,ScreenSaveTimeOut -ErrorAction SilentlyContinue | Format-List"},
            reports::check_workstation);
  check_row("Running Processes (tasklist /v /fo csv)", "tasklist", {"/v", "/fo", "csv"},
            reports::check_running_processes);
  check_row("Network Connections (netstat -ano)", "netstat", {"-ano"},
            reports::check_network_connections);
  // `type=` and `service` are separate arguments because sc expects a space between an option's
  // equals sign and its value.
  check_row("Windows Services (sc query type= service state= all)", "sc",
            {"query", "type=", "service", "state=", "all"}, reports::check_windows_services);
  const double soc = median_ms([] { (void)reports::generate_soc_report(); });
  row("SOC report", soc);
  row("GDPR report", median_ms([] { (void)reports::generate_compliance_audit_report("GDPR"); }));
  row("HIPAA report", median_ms([] { (void)reports::generate_compliance_audit_report("HIPAA"); }));
  const auto ps = peer_ms("ps -eo pid,user,rss,time,comm", "ps", {"-eo", "pid,user,rss,time,comm"});
  const auto ss = peer_ms("ss -tanup", "ss", {"-tanup"});
  // A verdict needs both peers; if either is missing, the line is left out. With ps at 8 ms and ss
  // at 2 ms the limit would be 3 x 10 = 30 ms. The outcome is only printed and does not change the
  // exit code.
  if (ps && ss)
    fmt::print("SOC report {:.2f} ms, 3 x (ps + ss) {:.2f} ms: {}\n\n", soc, 3 * (*ps + *ss),
               soc <= 3 * (*ps + *ss) ? "reached" : "NOT reached");
}

// Builds the findings twice over, as sections for the report and as plain lines for sed, so that
// both handle the same text.
void rendering(const fs::path& folder) {
  std::vector<reports::ReportSection> sections;
  std::string all_text;
  for (int s = 0; s < kSections; ++s) {
    reports::ReportSection section{.title = "Section", .status = "WARN", .score = 50};
    for (int i = 0; i < kFindingsPerSection; ++i) {
      // Numbers run on across sections: section 2, finding 7 is number 2 x 5,000 + 7 = 10,007.
      section.findings.push_back(hostile_finding(s * kFindingsPerSection + i));
      all_text += section.findings.back() + "\n";
    }
    sections.push_back(std::move(section));
  }
  // The size before escaping, including one newline for each finding. Both rates divide this same
  // figure, so they differ only by time.
  const double mib = static_cast<double>(all_text.size()) / (1024.0 * 1024.0);
  const double render_ms = median_ms([&] { (void)reports::store_new_report("T", "F", sections); });
  const double render_rate = mib / (render_ms / 1000);
  fmt::print(
      "store_new_report of {} x {} findings ({:.2f} MiB)          {:>10.2f} ms {:>8.1f} MiB/s\n",
      kSections, kFindingsPerSection, mib, render_ms, render_rate);

  const fs::path input = folder / "findings.txt";
  // The stream is a temporary that closes at the end of this statement, so the text is flushed to
  // disk before sed opens the file.
  std::ofstream(input, std::ios::binary) << all_text;
  // `&` has to be replaced first; otherwise the `&` of a fresh `&lt;` would itself become
  // `&amp;lt;`. In a sed replacement a bare `&` means the matched text, hence the backslash before
  // it.
  const std::vector<std::string> sed_args{"-e",          "s/&/\\&amp;/g", "-e", "s/</\\&lt;/g",
                                          "-e",          "s/>/\\&gt;/g",  "-e", "s/\"/\\&quot;/g",
                                          input.string()};
  // An untimed probe, as in peer_ms: without sed there is nothing to compare with, and rendering
  // ends after its own figures.
  if (!hx::platform::process_tool_runner().run({"sed", sed_args})) {
    fmt::print("sed missing\n");
    return;
  }
  // Each run includes starting the sed process and reading the file, while the rendering above
  // works on sections already in memory.
  const double sed_ms = median_ms([&] {
    (void)hx::platform::process_tool_runner().run({"sed", sed_args});
  });
  const double sed_rate = mib / (sed_ms / 1000);
  fmt::print("sed, the four escapes on the same text                {:>10.2f} ms {:>8.1f} MiB/s\n",
             sed_ms, sed_rate);
  fmt::print("rendering {:.1f} MiB/s, sed {:.1f} MiB/s: {}\n", render_rate, sed_rate,
             render_rate >= sed_rate ? "reached" : "NOT reached");
}

}  // namespace

int main() {
  try {
    // Declared first so that it is destroyed last: the emulated host and its state file both use
    // this folder.
    hx::bench::ScratchFolder folder;
    std::ostringstream notes;
    hx::platform::emulated_windows::install_emulated_windows_host(folder.path(), notes);
    hx::platform::emulated_windows::EmulatedState state(
        hx::platform::emulated_windows::state_file_in(folder.path()));
    // Set before the first check, so that all measurements see the same elevated state; if it
    // cannot be written, the bench stops here.
    if (!state.set_elevated(true)) throw std::runtime_error("cannot write the emulated state");
    checks_and_reports();
    rendering(folder.path());
    // Done while the folder still exists, since it is destroyed at the end of this block.
    hx::platform::set_tool_runner(nullptr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halvorix_report_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
