#pragma once
// The fixed rules of the behaviour correlation: its tables, how a process line is read, the text
// of each indicator line and the records that the counted lines become. The analysis applies
// them; how it searches the lines is its own affair.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/agent/agent_records.h"

namespace hx::agent::behavior {

inline constexpr std::array<std::string_view, 8> kShells{
    "powershell.exe", "pwsh.exe",  "cmd.exe",      "wscript.exe",
    "cscript.exe",    "mshta.exe", "regsvr32.exe", "rundll32.exe"};
inline constexpr std::array<std::string_view, 6> kOfficeParents{
    "winword.exe", "excel.exe", "powerpnt.exe", "outlook.exe", "msaccess.exe", "onenote.exe"};
inline constexpr std::array<std::string_view, 6> kLivingOffTheLand{
    "certutil.exe", "bitsadmin.exe", "msiexec.exe", "regasm.exe", "installutil.exe", "msbuild.exe"};

struct Labelled {
  std::string_view text;  // what is looked for
  std::string_view label;
};
inline constexpr std::array<Labelled, 10> kPersistence{{
    {"currentversion\\run", "Registry Run key"},
    {"currentversion\\runonce", "Registry RunOnce key"},
    {"startup", "Startup folder"},
    {"schtasks", "Scheduled task creation"},
    {"at.exe", "AT scheduled task"},
    {"sc.exe create", "Service creation"},
    {"wmic process call create", "WMI process creation"},
    {"reg add", "Registry modification"},
    {"new-scheduledtask", "PowerShell scheduled task"},
    {"register-scheduledjob", "PowerShell scheduled job"},
}};
inline constexpr std::array<Labelled, 6> kLateralPorts{{
    {"445", "SMB"},
    {"3389", "RDP"},
    {"135", "WMI/DCOM"},
    {"5985", "WinRM-HTTP"},
    {"5986", "WinRM-HTTPS"},
    {"22", "SSH"},
}};
inline constexpr std::array<std::string_view, 8> kUnusualPorts{"4444", "5555",  "8443", "8080",
                                                               "1337", "31337", "6667", "6697"};
inline constexpr std::array<std::string_view, 3> kDnsWords{"txt", "nslookup", "dns"};
inline constexpr std::array<std::string_view, 7> kSensitivePaths{"\\appdata\\roaming\\",
                                                                 "\\temp\\",
                                                                 "\\programdata\\",
                                                                 "\\downloads\\",
                                                                 "shadow",
                                                                 "sam",
                                                                 "ntds.dit"};
inline constexpr std::array<std::string_view, 12> kCredentialWords{
    "mimikatz", "lsass",    "procdump",   "sekurlsa", "hashdump", "ntds.dit",
    "sam",      "security", "credential", "password", "kerberos", "ticket"};

// The records of the later steps show this many of their lines; their counts stay whole.
inline constexpr std::size_t kShownLines = 10;

// One line of the process list: the first three fields, the name lower-cased.
struct ProcessEntry {
  std::string name;
  std::string_view pid;   // into the line
  std::string_view ppid;  // into the line
};
// Comma-separated when the line holds a comma (each field trimmed of white space, then of
// double quotes), else blank-separated; a missing field is empty.
[[nodiscard]] ProcessEntry parse_process_line(std::string_view line);

// Whether `line` holds ":" directly followed by `port`.
[[nodiscard]] bool names_port(std::string_view line, std::string_view port);
// The byte count a field names when it is one above the transfer threshold.
[[nodiscard]] std::optional<std::uint64_t> large_transfer(std::string_view field);
// The indicator texts; `line` is always the evidence line as given.
[[nodiscard]] std::string chain_line(const ProcessEntry& child, std::string_view parent);
[[nodiscard]] std::string living_off_the_land_line(const ProcessEntry& entry);
[[nodiscard]] std::string labelled_line(std::string_view label, std::string_view line);
[[nodiscard]] std::string lateral_line(const Labelled& port, std::string_view line);
[[nodiscard]] std::string unusual_port_line(std::string_view port, std::string_view line);
[[nodiscard]] std::string transfer_line(std::uint64_t bytes, std::string_view line);
[[nodiscard]] std::string dns_line(std::string_view line);
[[nodiscard]] std::string network_link_line(std::string_view name, std::string_view line);
[[nodiscard]] std::string sensitive_path_line(std::string_view name, std::string_view line);
[[nodiscard]] std::string credential_line(std::string_view word, std::string_view line);

// The lines one step added: all of them counted, the first `shown` kept.
class StepLines {
 public:
  StepLines() = default;
  explicit StepLines(std::size_t shown) : shown_(shown) {}
  // Counts one line; `text()` makes it only while it is still shown.
  template <class Text>
  void add(Text&& text) {
    ++count_;
    if (lines_.size() < shown_) lines_.push_back(text());
  }
  [[nodiscard]] bool full() const { return lines_.size() >= shown_; }
  [[nodiscard]] std::uint64_t count() const { return count_; }
  [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::size_t shown_ = std::numeric_limits<std::size_t>::max();
  std::uint64_t count_ = 0;
  std::vector<std::string> lines_;
};

struct Findings {
  StepLines chain;
  StepLines persistence;
  StepLines lateral;
  std::vector<std::string_view> protocols;  // labels of the lateral lines, first seen first
  StepLines exfiltration;
  StepLines cross_signal;
  StepLines credential;
  std::size_t processes = 0;
  std::size_t connections = 0;
  std::size_t file_access = 0;
};

// One record per step that found something, in step order, or the single "normal" record.
[[nodiscard]] std::vector<ThreatPatternAnalysis> pattern_records(const Findings& findings);

}  // namespace hx::agent::behavior
