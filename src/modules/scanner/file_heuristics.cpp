/*
 * Judges a file by its name, its folder and, as a last resort, its first two bytes.
 * analyze_file_heuristics is the scan's entry: it counts the file, asks judge_file for a verdict
 * and records a finding if there is one. judge_file tries its rules in a fixed order and stops at
 * the first that applies, so a file has at most one finding. Names are lower-cased once and
 * compared with lower-case tables, while the finding keeps the name as written.
 */
#include "modules/scanner/file_heuristics.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "core/text/unicode_text.h"
#include "platform/file_head.h"

namespace hx::scanner {
namespace {

using core::ThreatSeverity;
using std::string_view;

// Endings that count as the real type in a double extension. The list is separate from
// kRiskyExtensions, which serves the temporary-folder rule: "js" is only here, "dll" only there.
constexpr std::array<string_view, 11> kExecutableKinds{"exe", "scr", "bat", "cmd", "pif", "com",
                                                       "vbs", "js",  "ps1", "hta", "msi"};

constexpr std::array<string_view, 21> kDocumentKinds{
    "pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "txt", "rtf", "jpg", "jpeg",
    "png", "gif", "bmp",  "mp3", "mp4",  "avi", "mov",  "zip", "rar", "7z"};

// Matched anywhere in the lower-case name, so entries have to be lower case. When several fit, the
// earliest in the table is the one named in the finding.
constexpr std::array<string_view, 17> kAttackToolPatterns{
    "mimikatz",     "lazagne", "procdump", "psexec",     "keylogger",     "trojan",
    "backdoor",     "rootkit", "exploit",  "payload",    "reverse_shell", "meterpreter",
    "cobaltstrike", "beacon",  "havoc",    "bruteforce", "hashcat"};

constexpr std::array<string_view, 14> kRiskyExtensions{"exe", "dll", "bat", "cmd", "ps1",
                                                       "vbs", "vbe", "wsf", "wsh", "scr",
                                                       "pif", "com", "hta", "msi"};

bool listed(const auto& table, string_view value) {
  return std::ranges::find(table, value) != table.end();
}

// The text after the last dot; empty when there is no dot or the only one leads the name.
string_view extension_of(string_view name) {
  auto dot = name.rfind('.');
  if (dot == string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// For "invoice.pdf.exe" the dots are at 7 and 11: the last part is "exe" and the middle part, 11 -
// 7 - 1 = 3 characters from index 8, is "pdf", so it fires. "setup.v2.exe" does not, as "v2" is no
// document kind.
bool has_double_extension(string_view lower) {
  auto last_dot = lower.rfind('.');
  // Ruling out a dot at 0 also keeps last_dot - 1 below from wrapping around.
  if (last_dot == string_view::npos || last_dot == 0) return false;
  auto middle_dot = lower.rfind('.', last_dot - 1);
  if (middle_dot == string_view::npos) return false;
  return listed(kExecutableKinds, lower.substr(last_dot + 1)) &&
         listed(kDocumentKinds, lower.substr(middle_dot + 1, last_dot - middle_dot - 1));
}

std::optional<string_view> attack_tool_pattern(string_view lower) {
  for (string_view pattern : kAttackToolPatterns) {
    if (lower.find(pattern) != string_view::npos) return pattern;
  }
  return std::nullopt;
}

// "\temp\" and "\tmp\" on Windows, "/temp/" and "/tmp/" here.
bool in_temporary_folder(const std::filesystem::path& file) {
  // A separator on both sides makes it match whole folder names: "/tmp/a.exe" fits, "/mytmp/a.exe"
  // does not.
  const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
  std::string lower = core::unicode_lower(core::display_text(file));
  return lower.find(sep + "temp" + sep) != std::string::npos ||
         lower.find(sep + "tmp" + sep) != std::string::npos;
}

bool starts_with_pe_header(const std::filesystem::path& file, const HeadReader& read_head) {
  // The caller's reader takes precedence, so a file it already has open is not reached again
  // through its path.
  auto head = read_head ? read_head(2, kLargestExaminedFile)
                        : platform::read_file_head(file, 2, kLargestExaminedFile);
  // A head that could not be read, or holds fewer than two bytes, compares unequal and so counts
  // as no match.
  return head == std::optional<std::string>("MZ");
}

}  // namespace

// The order decides the verdict: "mimikatz.pdf.exe" is reported for its double extension, not for
// the tool name. The only rule that reads the file comes last, so most of the work needs no file
// access.
std::optional<Finding> judge_file(const std::filesystem::path& file, const HeadReader& read_head) {
  const std::string name = file.filename().string();
  if (name.empty() || !core::is_valid_utf8(name)) return std::nullopt;
  const std::string lower = core::unicode_lower(name);
  const std::string ext(extension_of(lower));
  if (has_double_extension(lower)) {
    return Finding{"Suspicious.DoubleExt." + name, "Suspicious", ThreatSeverity::High,
                   "File has a double extension commonly used to disguise malicious files"};
  }
  if (auto pattern = attack_tool_pattern(lower)) {
    return Finding{"HackTool." + name, "HackTool", ThreatSeverity::High,
                   "File name matches known attack tool pattern: " + std::string(*pattern)};
  }
  if (listed(kRiskyExtensions, ext)) {
    // A risky extension is judged by its folder alone; such a file is never opened.
    if (!in_temporary_folder(file)) return std::nullopt;
    return Finding{"Suspicious.TempExec." + name, "Suspicious", ThreatSeverity::Medium,
                   "Executable file found in temporary directory \u2014 common malware staging "
                   "location"};
  }
  // Risky extensions have already returned above, so an ordinary .exe with this header is not
  // called disguised. Names without an extension are left out, since there is no claimed type to
  // contradict.
  if (!ext.empty() && starts_with_pe_header(file, read_head)) {
    return Finding{"Disguised.PE." + name, "Disguised Executable", ThreatSeverity::High,
                   "File has ." + ext + " extension but contains a PE executable header (MZ)"};
  }
  return std::nullopt;
}

void analyze_file_heuristics(const std::filesystem::path& file, std::string_view scan_id,
                             std::vector<std::uint32_t> order, const HeadReader& read_head) {
  // Counted before it is examined, so that the count never trails what was looked at.
  if (!count_examined_file(scan_id, file)) return;
  // order is moved because it is needed only for this one record.
  if (auto finding = judge_file(file, read_head))
    record_scan_threat(scan_id, *finding, file, std::move(order));
}

}  // namespace hx::scanner
