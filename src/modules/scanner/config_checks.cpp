/*
 * Runs a fixed series of Windows configuration checks and turns each problem into a Vulnerability
 * record. For the tool-based checks, get_vulnerabilities passes a command and a reader to
 * run_check, which captures the output and lets the reader append to one shared vector. The
 * readers work on text alone and report through add, so they start no process themselves. Folder
 * checks take a probe result instead of tool output. scan_vulnerabilities wraps the same run in a
 * timed summary that carries the number of findings, not the findings themselves.
 */
#include "modules/scanner/config_checks.h"

#include <array>
#include <string>

#include "core/text/tool_text.h"
#include "core/text/uuid.h"
#include "platform/value_source.h"

namespace hx::scanner {
namespace {

using core::ThreatSeverity;

// One row of the port table; the severity is copied unchanged into the finding for that port.
struct WatchedService {
  std::string_view name;
  std::uint16_t port;
  ThreatSeverity severity;
};

// The row order is the order in which open ports are reported. The array size is written out, so
// adding a row means raising the 8 as well.
constexpr std::array<WatchedService, 8> kWatchedServices = {{
    {"FTP", 21, ThreatSeverity::High},
    {"Telnet", 23, ThreatSeverity::Critical},
    {"SMB / File Sharing", 445, ThreatSeverity::High},
    {"Remote Desktop (RDP)", 3389, ThreatSeverity::High},
    {"VNC Remote Access", 5900, ThreatSeverity::High},
    {"Microsoft SQL Server", 1433, ThreatSeverity::Medium},
    {"MySQL Database", 3306, ThreatSeverity::Medium},
    {"PostgreSQL Database", 5432, ThreatSeverity::Medium},
}};

constexpr std::string_view kProbeFileName = ".halvorix_write_test";
// Counts the checks in get_vulnerabilities, with all protected folders together as one. It is
// reported as items_scanned, so it has to change whenever a check is added or dropped.
constexpr std::uint32_t kNumberOfChecks = 7;
// The largest length still reported, not the smallest accepted: 7 gives a finding and 8 does not,
// which matches the 8-character minimum named in the finding's text.
constexpr std::uint32_t kWeakPasswordLength = 7;

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The parts of a Vulnerability that differ between checks; add supplies the rest. Callers fill it
// by position, and most members are strings, so swapping two of them would still compile and put
// text in the wrong place.
struct ConfigFinding {
  std::string title;
  std::string description;
  ThreatSeverity severity;
  std::string affected_software;
  std::string current_version;
  std::optional<std::string> fixed_version;
  std::string remediation;
};

// Gives every finding a new id, the current time and the status "open". Because the id is new on
// each run, the same problem found twice has two different ids. Whether the finding comes from an
// emulated host is settled later, by run_check.
void add(std::vector<Vulnerability>& found, ConfigFinding finding) {
  found.push_back({core::new_uuid_string(), std::nullopt, std::move(finding.title),
                   std::move(finding.description), finding.severity,
                   std::move(finding.affected_software), std::move(finding.current_version),
                   std::move(finding.fixed_version), platform::clock().now(), "open",
                   std::move(finding.remediation), false});
}

void add_port_finding(const WatchedService& service, std::vector<Vulnerability>& found) {
  const std::string name(service.name);
  const std::string port = std::to_string(service.port);
  add(found, {name + " Port " + port + " Open",
              "Port " + port + " (" + name +
                  ") is open and listening for connections. This service may expose the system "
                  "to remote attacks if not properly secured.",
              service.severity, name + " Service", "Port " + port, std::nullopt,
              "Disable the " + name +
                  " service if not needed, or ensure it is properly secured with authentication "
                  "and encryption."});
}

bool listens_on(const std::vector<std::string_view>& lines, std::uint16_t port) {
  const std::string suffix = ":" + std::to_string(port);
  for (std::string_view line : lines) {
    const auto fields = core::blank_separated_words(line);
    if (fields.size() < 2) continue;
    // Testing only the local address keeps a connection to a remote port 445 from counting as a
    // service on this computer.
    if (contains(line, "LISTENING") && fields[1].ends_with(suffix)) return true;
  }
  return false;
}

// A tool's output as text, or none when it could not be started or hung.
std::optional<std::string> tool_output(std::string program, std::vector<std::string> args) {
  // Only the output text is passed on, so a tool that ran but reported an error is still handed to
  // its reader, which then finds no matching text or does.
  auto ran = core::run_tool_text(std::move(program), std::move(args));
  if (!ran) return std::nullopt;
  return std::move(ran->out);
}

using ToolCheck = void (*)(std::string_view, std::vector<Vulnerability>&);

// Runs one tool's check; what it finds is marked as the emulated host's when that host answered.
void run_check(std::string program, std::vector<std::string> args, ToolCheck check, bool emulated,
               std::vector<Vulnerability>& found) {
  auto out = tool_output(std::move(program), std::move(args));
  if (!out) return;
  // Remembers where this check's findings begin, so that earlier findings keep their own marks. An
  // index is used because the reader may make the vector grow, which would invalidate an iterator.
  const std::size_t first = found.size();
  check(*out, found);
  for (std::size_t i = first; i < found.size(); ++i) found[i].emulated = emulated;
}

// Asked per program name, since one tool may be answered by the emulated host while another is
// not.
bool answered_by_emulated_host(std::string_view program) {
  return platform::tool_source(program) == platform::ValueSource::EmulatedWindowsHost;
}

}  // namespace

// A word counts only when it is a number as a whole. "Minimum password length: 8" splits into
// "Minimum", "password", "length:" and "8", and gives 8. The UINT32_MAX limit is what makes the
// narrowing cast lossless.
std::optional<std::uint32_t> first_number_in_line(std::string_view line) {
  for (std::string_view word : core::blank_separated_words(line)) {
    if (auto number = core::plain_decimal(word, UINT32_MAX))
      return static_cast<std::uint32_t>(*number);
  }
  return std::nullopt;
}

// Looks for "off" anywhere in the lower-cased output, so "State OFF" gives one finding. Empty
// output gives none.
void check_firewall_profile(std::string_view netsh_output, std::vector<Vulnerability>& found) {
  if (!contains(core::ascii_lower(netsh_output), "off")) return;
  add(found, {"Windows Firewall Disabled",
              "The Windows Firewall for the current network profile is disabled, leaving the "
              "system exposed to network-based attacks.",
              ThreatSeverity::Critical, "Windows Firewall", "Disabled", std::nullopt,
              "Enable Windows Firewall: Settings > Privacy & Security > Windows Security > "
              "Firewall & network protection."});
}

void check_listening_services(std::string_view netstat_output, std::vector<Vulnerability>& found) {
  const auto lines = core::text_lines(netstat_output, core::kToolOutputLines);
  // Looping over services rather than lines gives at most one finding per service, even when a
  // port listens on both IPv4 and IPv6, and keeps the findings in table order.
  for (const WatchedService& service : kWatchedServices) {
    if (listens_on(lines, service.port)) add_port_finding(service, found);
  }
}

// Each line is tested for both settings on its own, and a setting is reported only if its label
// and its number stand on the same line. Findings follow the order of the tool's lines.
void check_account_policy(std::string_view net_accounts_output, std::vector<Vulnerability>& found) {
  for (std::string_view line : core::text_lines(net_accounts_output, core::kToolOutputLines)) {
    const std::string lower = core::ascii_lower(line);
    const auto number = first_number_in_line(line);
    // The test for a number has to come before the dereference, because a line with the right
    // label may hold none.
    if (contains(lower, "minimum password length") && number && *number <= kWeakPasswordLength) {
      const std::string n = std::to_string(*number);
      add(found,
          {"Weak Minimum Password Length",
           "Minimum password length is " + n +
               " characters, below the recommended 8-character minimum.",
           ThreatSeverity::Medium, "Windows Password Policy", n + " characters", "8+ characters",
           "Set minimum password length to at least 8 via Local Security Policy > Account "
           "Policies > Password Policy."});
    }
    // An empty optional does not equal 0, so a line without a number gives no finding here.
    if (contains(lower, "lockout threshold") && number == 0u) {
      add(found,
          {"No Account Lockout Policy",
           "Account lockout threshold is 0 (never lock out), allowing unlimited password "
           "guessing attempts.",
           ThreatSeverity::Medium, "Windows Account Policy", "No lockout", "5\u201310 attempts",
           "Set lockout threshold to 5\u201310 attempts via Local Security Policy > Account "
           "Policies > Account Lockout Policy."});
    }
  }
}

// Only the "Account active" line says whether the account is on: another line's "Yes"
// ("Password required Yes") says nothing about it.
void check_guest_account(std::string_view net_user_output, std::vector<Vulnerability>& found) {
  for (std::string_view line : core::text_lines(net_user_output, core::kToolOutputLines)) {
    const std::string lower = core::ascii_lower(line);
    // Both texts must be on one line; lower-casing makes the test independent of how the tool
    // capitalises them.
    if (!contains(lower, "account active") || !contains(lower, "yes")) continue;
    add(found, {"Guest Account Enabled",
                "The built-in Guest account is enabled, allowing unauthenticated access to the "
                "system.",
                ThreatSeverity::High, "Windows User Accounts", "Active", "Disabled",
                "Disable the Guest account: run 'net user guest /active:no' in an elevated "
                "command prompt."});
    // Stops at the first match, so the account is reported at most once.
    return;
  }
}

// The queried value, fDenyTSConnections, denies connections, so its sense is reversed: 0x0 means
// Remote Desktop is on. Output without that text, as when the value does not exist, gives no
// finding.
void check_remote_desktop(std::string_view reg_output, std::vector<Vulnerability>& found) {
  if (!contains(reg_output, "0x0")) return;
  add(found,
      {"Remote Desktop Protocol (RDP) Enabled",
       "Remote Desktop is enabled. RDP is a common attack vector for ransomware and "
       "unauthorized access.",
       ThreatSeverity::Medium, "Remote Desktop Services", "Enabled", "Disabled if not needed",
       "Disable Remote Desktop if not needed: Settings > System > Remote Desktop > Off. If "
       "needed, enable Network Level Authentication."});
}

// The queried value switches monitoring off, so here 0x1 is the bad state, the opposite of the
// Remote Desktop check. A missing value gives no finding.
void check_realtime_protection(std::string_view reg_output, std::vector<Vulnerability>& found) {
  if (!contains(reg_output, "0x1")) return;
  add(found, {"Windows Defender Real-Time Protection Disabled",
              "Real-time malware protection is disabled, leaving the system vulnerable to malware "
              "infections.",
              ThreatSeverity::Critical, "Windows Defender", "Disabled", "Enabled",
              "Enable real-time protection: Settings > Privacy & Security > Windows Security > "
              "Virus & threat protection > Real-time protection."});
}

// Only decides and words the finding; the caller has already probed the folder. Any probe result
// other than Writable is passed over.
void check_write_access(const platform::ProtectedFolder& folder, platform::WriteProbe probe,
                        std::vector<Vulnerability>& found) {
  if (probe != platform::WriteProbe::Writable) return;
  const std::string path = folder.path.string();
  add(found,
      {folder.label + " Has Weak Permissions",
       "The " + folder.label + " (" + path +
           ") is writable by the current user, which could allow malware to modify "
           "critical system files.",
       ThreatSeverity::High, "Windows File System", "Writable", "Read-only for standard users",
       "Review and restrict write permissions on " + path +
           ". Only administrators should have write access."});
}

// The order of the calls is the order of the findings. Each tool command runs separately, and one
// that yields no output text leaves the others unaffected.
std::vector<Vulnerability> get_vulnerabilities() {
  std::vector<Vulnerability> found;
  run_check("netsh", {"advfirewall", "show", "currentprofile", "state"}, check_firewall_profile,
            answered_by_emulated_host("netsh"), found);
  // Even the emulated netstat lists this computer's own sockets.
  run_check("netstat", {"-an"}, check_listening_services, false, found);
  // Asked once and used for both "net" checks, so that their findings carry the same mark; "reg"
  // is handled the same way below.
  const bool emulated_net = answered_by_emulated_host("net");
  run_check("net", {"accounts"}, check_account_policy, emulated_net, found);
  run_check("net", {"user", "guest"}, check_guest_account, emulated_net, found);
  const bool emulated_reg = answered_by_emulated_host("reg");
  run_check("reg",
            {"query", "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Terminal Server", "/v",
             "fDenyTSConnections"},
            check_remote_desktop, emulated_reg, found);
  run_check("reg",
            {"query", "HKLM\\SOFTWARE\\Microsoft\\Windows Defender\\Real-Time Protection", "/v",
             "DisableRealtimeMonitoring"},
            check_realtime_protection, emulated_reg, found);
  // These findings do not pass through run_check, so they keep the mark that add gave them.
  for (const auto& folder : platform::protected_system_folders())
    check_write_access(folder, platform::probe_write_access(folder.path, kProbeFileName), found);
  return found;
}

VulnerabilityScan scan_vulnerabilities() {
  VulnerabilityScan scan;
  // Read before the checks start, and completed_at after they end, so the two times enclose the
  // whole run.
  scan.started_at = platform::clock().now();
  const auto found = get_vulnerabilities();
  scan.completed_at = platform::clock().now();
  scan.id = core::new_uuid_string();
  scan.status = "completed";
  scan.vulnerabilities_found = static_cast<std::uint32_t>(found.size());
  scan.items_scanned = kNumberOfChecks;
  return scan;
}

}  // namespace hx::scanner
