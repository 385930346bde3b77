/*
 * Turns the text output of Windows command-line tools into scored report sections. The check_
 * functions only read the text they are given and choose findings, status and score; the run_
 * functions start the tools, pass the text on and add the source. A tool that could not be run
 * never earns a PASS: some checks then return no_data_section, the others fall through to their
 * unconfirmed result.
 */
#include "modules/reports/compliance_checks.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "modules/reports/report_tools.h"
#include "platform/ascii_text.h"

namespace hx::reports {
namespace {

using platform::ascii_lower;
using platform::equal_ignoring_ascii_case;
using platform::trim_ascii;

// Whether any line's `label` value satisfies `test`.
template <typename Test>
bool any_labelled_value(const ToolOutputText& output, std::string_view label, Test test) {
  // No output gives the same false as a label that is not found, so callers need no check of their
  // own before asking.
  if (!output) return false;
  return std::ranges::any_of(output_lines(output->out), [&](std::string_view line) {
    auto value = labelled_value(line, label);
    return value && test(*value);
  });
}

// "100.0%", "100%", "100,0 %": the percentage as a number.
bool reads_as_full_percent(std::string_view value) {
  // "100,0 %" is trimmed to "100,0" and becomes "100.0", because from_chars takes only a point as
  // the decimal sign, whatever the locale.
  std::string number(trim_ascii(value, " \t%"));
  std::ranges::replace(number, ',', '.');
  double percent = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), percent);
  // The whole text must have been read: "100.0 x" stops at the blank and is refused, and empty
  // text fails with an error code. "99.9%" parses but is not 100.
  return error == std::errc() && end == number.data() + number.size() && percent == 100.0;
}

// The setting column of an auditpol subcategory line: indented, the name and the setting apart by
// a run of at least two blanks.
std::optional<std::string_view> audit_setting(std::string_view line) {
  if (!line.starts_with("  ")) return std::nullopt;
  // Trimming comes before the search, or blanks at the end of the line would be taken for the gap.
  // In "  Logon      Success and Failure" the last pair of blanks stands just before "Success";
  // the single blanks inside the setting do not match, so the result is "Success and Failure".
  const auto body = trim_ascii(line);
  const auto gap = body.rfind("  ");
  if (gap == std::string_view::npos) return std::nullopt;
  return trim_ascii(body.substr(gap));
}

// The account names of `net user`: 25-column fields between the dashes and the closing line.
std::size_t count_accounts(std::string_view output) {
  constexpr std::size_t kColumn = 25;
  std::size_t count = 0;
  bool listing = false;
  for (std::string_view line : output_lines(output)) {
    if (!listing) {
      // The dashed line only switches counting on; it is not counted itself.
      listing = line.starts_with("---");
      continue;
    }
    if (line.starts_with("The command")) break;
    // A 60-character line is cut at 0, 25 and 50, and the last field may be short. Fields of
    // blanks alone are not counted, so a row with two names and padding adds two.
    for (std::size_t at = 0; at < line.size(); at += kColumn) {
      if (!trim_ascii(line.substr(at, kColumn)).empty()) ++count;
    }
  }
  return count;
}

// Takes the section by value, so a check can move its section in and return the result in one
// statement.
ReportSection with_score(ReportSection section, std::string status, float score) {
  section.status = std::move(status);
  section.score = score;
  return section;
}

}  // namespace

// The zero counts in the report's average like any other score, while WARN keeps the finding out
// of the critical count. Scores of 100, 90, 0 and 100 average 72.5, which summarize labels
// "Partially Compliant".
ReportSection no_data_section(std::string title, std::string_view tool) {
  return {std::move(title),
          "WARN",
          {"No data: " + std::string(tool) + " could not be run or its output could not be read"},
          {"Re-run the check where " + std::string(tool) + " is available"},
          0};
}

// The checks leave the source empty; it is filled in here, also for a section without data.
ReportSection sourced(ReportSection section, std::string_view program) {
  section.source = output_source(program);
  return section;
}

void recommend_when_none(ReportSection& section, std::string text) {
  if (section.recommendations.empty()) section.recommendations.push_back(std::move(text));
}

ReportSection check_data_encryption(const ToolOutputText& manage_bde) {
  ReportSection section{.title = "Data Encryption (Art. 32)"};
  if (any_labelled_value(manage_bde, "Percentage Encrypted", reads_as_full_percent)) {
    section.findings = {"BitLocker full-disk encryption is active"};
    section.recommendations = {"Maintain current encryption configuration"};
    return with_score(std::move(section), "PASS", 100);
  }
  section.findings = {"BitLocker encryption not fully enabled or not detected"};
  section.recommendations = {"Enable BitLocker on all fixed drives",
                             "Ensure recovery keys are escrowed in Active Directory or a secure "
                             "vault"};
  return with_score(std::move(section), "WARN", 40);
}

ReportSection check_audit_logging(const ToolOutputText& auditpol) {
  ReportSection section{.title = "Audit Logging (Art. 30)"};
  bool both = false;
  // Without output the loop runs over an empty list and `both` stays false, which leads to the
  // WARN result.
  for (std::string_view line :
       auditpol ? output_lines(auditpol->out) : std::vector<std::string_view>{}) {
    const auto setting = audit_setting(line);
    if (!setting) continue;
    const auto lower = ascii_lower(*setting);
    // Both words must stand in the setting of the same line: "Success and Failure" qualifies,
    // while "Success" on one line and "Failure" on another do not add up.
    both = both || (lower.contains("success") && lower.contains("failure"));
  }
  if (both) {
    section.findings = {"Windows audit policy includes success and failure logging"};
    section.recommendations = {
        "Review audit log retention period to meet 72-hour breach notification window"};
    return with_score(std::move(section), "PASS", 90);
  }
  section.findings = {
      "Audit policy may be incomplete \u2014 not all categories have success+failure enabled"};
  section.recommendations = {
      "Enable success and failure auditing for Logon, Object Access, and Policy Change categories",
      "Configure centralized log forwarding (SIEM)"};
  return with_score(std::move(section), "WARN", 50);
}

ReportSection check_access_control(const ToolOutputText& net_user) {
  std::string title = "Access Control (Art. 25 / Art. 32)";
  // A count of zero, whether from no run or from output without a dashed line, is treated as
  // unreadable and not as a good result.
  const std::size_t accounts = net_user ? count_accounts(net_user->out) : 0;
  if (accounts == 0) return no_data_section(std::move(title), "net");
  ReportSection section{
      .title = std::move(title),
      .findings = {"Local user accounts detected: ~" + std::to_string(accounts)},
      .recommendations = {"Disable or remove unnecessary local accounts",
                          "Enforce strong password policy via Group Policy",
                          "Implement multi-factor authentication where feasible"}};
  // Five accounts still give PASS with 90; six give WARN with 65.
  if (accounts < 6) return with_score(std::move(section), "PASS", 90);
  return with_score(std::move(section), "WARN", 65);
}

// Reads the listing line by line. A heading such as "Domain Profile Settings:" makes that profile
// the current one, and the first State line after it decides between on and off. A profile that is
// listed without a State line counts as off. The three arrays and `current` share one index, so
// the two name arrays must keep the same order.
ReportSection check_firewall_profiles(const ToolOutputText& netsh) {
  static constexpr std::array<std::string_view, 3> kProfiles{"domain", "private", "public"};
  static constexpr std::array<std::string_view, 3> kUpper{"DOMAIN", "PRIVATE", "PUBLIC"};
  if (!netsh) return no_data_section("Firewall Status", "netsh");
  // Per profile: not listed, listed, or listed with its State value on.
  enum class Seen { No, Off, On };
  std::array<Seen, 3> seen{Seen::No, Seen::No, Seen::No};
  std::array<bool, 3> stated{};
  std::optional<std::size_t> current;
  for (std::string_view line : output_lines(netsh->out)) {
    const auto lower = ascii_lower(trim_ascii(line));
    for (std::size_t i = 0; i < kProfiles.size(); ++i) {
      if (lower.starts_with(std::string(kProfiles[i]) + " profile")) {
        current = i;
        // Only the first heading moves a profile to Off, so a repeated heading cannot undo an On
        // that was already read.
        if (seen[i] == Seen::No) seen[i] = Seen::Off;
      }
    }
    const auto words = platform::blank_separated_words(lower);
    // Needs a current profile, so a State line before the first heading is ignored. "State
    // ON" is split into "state" and "on"; a line with more words does not count, and `stated`
    // keeps a later State line from replacing the first.
    if (current && !stated[*current] && words.size() == 2 && words[0] == "state") {
      stated[*current] = true;
      seen[*current] = words[1] == "on" ? Seen::On : Seen::Off;
    }
  }
  ReportSection section{.title = "Firewall Status"};
  int off = 0;
  for (std::size_t i = 0; i < kProfiles.size(); ++i) {
    const std::string upper(kUpper[i]);
    if (seen[i] == Seen::On) section.findings.push_back(upper + " profile firewall: ON");
    // A profile that was not listed adds neither a finding nor a deduction here.
    if (seen[i] != Seen::Off) continue;
    section.findings.push_back(upper + " profile firewall: OFF \u26A0");
    section.recommendations.push_back("Enable the " + std::string(kProfiles[i]) +
                                      " profile firewall immediately");
    ++off;
  }
  // Used when no profile heading was recognised: the raw text is searched for the words alone. How
  // many profiles are off cannot be told this way, so a single "off" sets the count to 1 and the
  // score to 70.
  if (std::ranges::all_of(seen, [](Seen s) { return s == Seen::No; })) {
    const auto lower = ascii_lower(netsh->out);
    std::size_t states = 0;
    for (auto at = lower.find("state"); at != std::string::npos; at = lower.find("state", at + 1))
      ++states;
    section.findings.push_back("Firewall state entries detected: " + std::to_string(states));
    if (lower.contains("off")) {
      section.findings.push_back("At least one firewall profile appears disabled");
      section.recommendations.push_back("Review and enable all firewall profiles");
      off = 1;
    }
  }
  recommend_when_none(section,
                      "All firewall profiles active \u2014 maintain current configuration");
  // Each profile found off takes 30 from 100: one, two or three leave 70, 40 or 10. One is enough
  // for FAIL, whatever the others say.
  if (off > 0)
    return with_score(std::move(section), "FAIL", static_cast<float>(std::max(0, 100 - 30 * off)));
  return with_score(std::move(section), "PASS", 100);
}

ReportSection check_anti_malware(const ToolOutputText& powershell) {
  ReportSection section{.title = "Anti-Malware (\u00A7 164.308(a)(5))"};
  auto is_true = [](std::string_view value) { return equal_ignoring_ascii_case(value, "True"); };
  // Both values must read True; an enabled antivirus without real-time protection ends in FAIL.
  if (any_labelled_value(powershell, "AntivirusEnabled", is_true) &&
      any_labelled_value(powershell, "RealTimeProtectionEnabled", is_true)) {
    // `powershell` holds a value here, since any_labelled_value returns false for none. The whole
    // trimmed output becomes one finding, so this section has two.
    section.findings = {"Windows Defender anti-malware is active",
                        std::string(trim_ascii(powershell->out))};
    section.recommendations = {"Ensure signature updates are applied within 24 hours of release"};
    return with_score(std::move(section), "PASS", 95);
  }
  section.findings = {"Anti-malware protection could not be confirmed as active"};
  section.recommendations = {"Enable real-time anti-malware protection immediately",
                             "Deploy endpoint detection and response (EDR) solution"};
  return with_score(std::move(section), "FAIL", 20);
}

ReportSection check_workstation(const ToolOutputText& powershell) {
  ReportSection section{
      .title = "Workstation Security (\u00A7 164.310(b))",
      .recommendations = {
          "Enforce automatic screen lock after 15 minutes of inactivity via Group Policy"}};
  // Only the exact text "1" passes; "0", a missing label and no output all give WARN with 60.
  if (any_labelled_value(powershell, "ScreenSaverIsSecure",
                         [](std::string_view value) { return value == "1"; })) {
    section.findings = {"Secure screen saver with password-on-resume is enabled"};
    return with_score(std::move(section), "PASS", 100);
  }
  section.findings = {"Secure screen lock policy could not be confirmed"};
  return with_score(std::move(section), "WARN", 60);
}

ToolOutputText run_netsh_firewall_profiles() {
  return core::run_tool_text("netsh", {"advfirewall", "show", "allprofiles"},
                             platform::kToolTimeLimit);
}

std::vector<ReportSection> run_compliance_audit_checks() {
  std::vector<ReportSection> sections;
  // The sections stay in this order and the page numbers them by it. Each tool has its own time
  // limit and starts after the one before has ended, so a slow machine can keep the caller waiting
  // for about four limits.
  sections.push_back(sourced(check_data_encryption(core::run_tool_text("manage-bde", {"-status"},
                                                                       platform::kToolTimeLimit)),
                             "manage-bde"));
  sections.push_back(sourced(check_audit_logging(core::run_tool_text(
                                 "auditpol", {"/get", "/category:*"}, platform::kToolTimeLimit)),
                             "auditpol"));
  sections.push_back(sourced(
      check_access_control(core::run_tool_text("net", {"user"}, platform::kToolTimeLimit)), "net"));
  sections.push_back(sourced(check_firewall_profiles(run_netsh_firewall_profiles()), "netsh"));
  return sections;
}

std::vector<ReportSection> run_hipaa_extra_checks() {
  std::vector<ReportSection> sections;
  // Format-List prints one "Name : value" line per property, the shape the label search needs, and
  // the selected property names are the labels check_anti_malware looks for. -NoProfile keeps a
  // user's profile script from adding output of its own.
  sections.push_back(
      sourced(check_anti_malware(core::run_tool_text(
                  "powershell",
                  {"-NoProfile", "-Command",
                   "Get-MpComputerStatus | Select-Object -Property AMServiceEnabled,"
                   "AntivirusEnabled,RealTimeProtectionEnabled,AntivirusSignatureLastUpdated "
                   "| Format-List"},
                  platform::kToolTimeLimit)),
              "powershell"));
  // HKCU holds the settings of the user this process runs as. SilentlyContinue leaves out values
  // that do not exist, which check_workstation then reads as not confirmed.
  sections.push_back(
      sourced(check_workstation(core::run_tool_text(
                  "powershell",
                  {"-NoProfile", "-Command",
                   "Get-ItemProperty -Path 'HKCU:\\Control Panel\\Desktop' -Name "
                   "ScreenSaverIsSecure,ScreenSaveTimeOut -ErrorAction SilentlyContinue | "
                   "Format-List"},
                  platform::kToolTimeLimit)),
              "powershell"));
  return sections;
}

}  // namespace hx::reports
