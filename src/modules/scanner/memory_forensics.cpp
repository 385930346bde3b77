/*
 * Examines running processes for signs of attack tools and odd behaviour. scan_process_memory
 * picks the processes from the shared snapshot, then examine handles them one at a time: it walks
 * the memory through a handle and looks the process up again by pid for its signatures and
 * patterns. Data taken from the snapshot is copied out within each callback, so no result refers
 * to it afterwards. Names and paths are lower-cased before matching.
 */
#include "modules/scanner/memory_forensics.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "modules/scanner/memory_regions.h"
#include "modules/scanner/process_text.h"
#include "modules/scanner/scanner_system.h"
#include "platform/clock.h"
#include "platform/process_memory.h"

namespace hx::scanner {
namespace {

using core::ThreatSeverity;

// The pattern is searched for and also forms the signature's id; the name is the wording shown in
// the finding.
struct SignatureRow {
  std::string_view pattern;
  std::string_view name;
  ThreatSeverity severity;
};

// Patterns must be lower case, because they are compared with lower-case text. A process can match
// several rows and then gets one signature for each. "netcat" does not contain "ncat", so both
// rows are needed.
constexpr SignatureRow kSignatures[] = {
    {"mimikatz", "Credential Dumping Tool", ThreatSeverity::Critical},
    {"lazagne", "Password Recovery Tool", ThreatSeverity::Critical},
    {"psexec", "Remote Execution Tool", ThreatSeverity::High},
    {"netcat", "Network Utility (Netcat)", ThreatSeverity::High},
    {"ncat", "Network Utility (Ncat)", ThreatSeverity::High},
    {"keylogger", "Potential Keylogger", ThreatSeverity::Critical},
    {"meterpreter", "Metasploit Payload", ThreatSeverity::Critical},
    {"cobaltstrike", "Cobalt Strike Beacon", ThreatSeverity::Critical},
    {"beacon", "Potential C2 Beacon", ThreatSeverity::High},
};

constexpr double kHighCpuPercent = 80;
constexpr double kHighMemoryMb = 1000;
// A megabyte is 1024 * 1024 bytes here, so the 1000 MB limit is 1,048,576,000 bytes.
constexpr double kBytesPerMb = 1'048'576;

// Matches anywhere in the name, which must already be lower case; "svchost.exe" is therefore
// skipped.
bool skipped_by_memory_scan(const std::string& lower_name) {
  for (std::string_view word : {"system", "svchost", "lsass"}) {
    if (lower_name.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string upper_ascii(std::string_view text) {
  std::string upper(text);
  // The unsigned char parameter matters: std::toupper is undefined for negative values other than
  // EOF, which a plain char above 127 could give.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper;
}

std::string lower_path_of(const platform::ProcessInfo& process) {
  return process.exe_path ? lower_text(*process.exe_path) : std::string();
}

// Returns 0 when no time has passed, and so never turns a negative difference into a huge unsigned
// number.
std::uint64_t elapsed_ms(std::chrono::milliseconds since) {
  const auto now = platform::clock().uptime();
  return now > since ? static_cast<std::uint64_t>((now - since).count()) : 0;
}

// Always returns a result carrying the selected pid and name; parts that cannot be obtained stay
// empty. The time covers both the memory walk and the two lookups.
MemoryScanResult examine(const SelectedProcess& selected) {
  const auto started = platform::clock().uptime();
  MemoryScanResult result{selected.pid, selected.name, {}, {}, {}, 0};
  // The snapshot's lock is not held while the process's memory is walked.
  if (auto memory = platform::process_memory_access().open(selected.pid))
    result.memory_regions = trim_regions(walk_regions(*memory));
  // The process is looked up afresh because it may have ended during the walk. The vector is built
  // inside the callback and returned by value, so the process pointer does not outlive it.
  result.detected_signatures = with_scanner_processes([&](const auto& processes) {
    const auto* process = find_process(processes, selected.pid);
    return process ? process_signatures(*process) : std::vector<DetectedSignature>{};
  });
  result.suspicious_patterns = with_scanner_processes([&](const auto& processes) {
    const auto* process = find_process(processes, selected.pid);
    return process ? suspicious_patterns(*process) : std::vector<std::string>{};
  });
  result.scan_duration_ms = elapsed_ms(started);
  return result;
}

}  // namespace

std::vector<SelectedProcess> select_for_memory_scan(
    const std::vector<platform::ProcessInfo>& processes) {
  std::vector<SelectedProcess> selected;
  for (const auto& process : processes) {
    // Tested before the name, and only selected processes count: skipped ones do not use up the
    // limit.
    if (selected.size() == kMostProcessesExamined) break;
    if (skipped_by_memory_scan(lower_text(process.name))) continue;
    selected.push_back({process.pid, process.name});
  }
  return selected;
}

std::vector<DetectedSignature> process_signatures(const platform::ProcessInfo& process) {
  const auto name = lower_text(process.name);
  const auto path = lower_path_of(process);
  std::vector<DetectedSignature> found;
  for (const auto& row : kSignatures) {
    // Name and path are alternatives for one row, so a match in both still adds a single
    // signature. "psexec" in a folder name is enough, whatever the program is called.
    if (name.find(row.pattern) == std::string::npos && path.find(row.pattern) == std::string::npos)
      continue;
    found.push_back({"SIG_" + upper_ascii(row.pattern), std::string(row.name), 0,
                     std::string(row.pattern), row.severity,
                     fmt::format("{} detected (PID {})", row.name, process.pid)});
  }
  if (path_has_marker(path, {"\\temp\\", "\\tmp\\", "\\appdata\\local\\temp"}))
    found.push_back({"SIG_TEMP_EXEC", "Execution from Temp Directory", 0, "TEMP_EXEC",
                     ThreatSeverity::Medium,
                     fmt::format("Process running from temp directory: {}", path)});
  return found;
}

// The limits themselves are still allowed: exactly 80 % CPU or exactly 1000 MB adds nothing. The
// traits are independent, so one process can have all four.
std::vector<std::string> suspicious_patterns(const platform::ProcessInfo& process) {
  std::vector<std::string> patterns;
  if (process.cpu_usage > kHighCpuPercent)
    patterns.push_back(fmt::format("High CPU usage: {:.1f}% \u2014 possible cryptominer or malware",
                                   process.cpu_usage));
  const double memory_mb = static_cast<double>(process.memory_bytes) / kBytesPerMb;
  if (memory_mb > kHighMemoryMb)
    patterns.push_back(fmt::format("Excessive memory usage: {:.0f} MB", memory_mb));
  const auto path = lower_path_of(process);
  if (path_has_marker(path, {"\\temp\\", "\\tmp\\"}))
    patterns.push_back(fmt::format("Running from temp directory: {}", path));
  const auto name = lower_text(process.name);
  if (name.ends_with(".tmp") || name.ends_with(".dat"))
    patterns.push_back("Process has unusual file extension");
  return patterns;
}

std::vector<MemoryScanResult> scan_process_memory() {
  // Selection finishes, with pids and names copied, before the slow memory walks begin.
  const auto selected = with_scanner_processes(select_for_memory_scan);
  std::vector<MemoryScanResult> results;
  results.reserve(selected.size());
  for (const auto& process : selected) results.push_back(examine(process));
  return results;
}

}  // namespace hx::scanner
