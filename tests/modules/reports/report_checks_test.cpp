// The checks on outputs as Windows prints them (tests/fixtures/reports), the ones the loose word
// tests misread included, and on tools that could not be run.

#include <gtest/gtest.h>

#include <functional>

#include "modules/reports/soc_checks.h"
#include "support/source_paths.h"
#include "support/temp_folder.h"

namespace hx::reports {
namespace {

using Check = std::function<ReportSection(const ToolOutputText&)>;
using Texts = std::vector<std::string>;

// A tool run that wrote `text`.
ToolOutputText ran(std::string text) {
  // Only the output text is set; the other members of ToolText keep their defaults. A tool that
  // could not be run is passed as std::nullopt instead, which is not the same as a run that wrote
  // nothing.
  return core::ToolText{.out = std::move(text)};
}

// An empty text is taken as a missing fixture, so a fixture file must not be empty. ADD_FAILURE
// records the failure but lets the function go on, as a function that returns a value cannot use
// the fatal form.
ToolOutputText fixture(const std::string& name) {
  auto text = test::read_file(test::fixtures_dir() / "reports" / name);
  if (text.empty()) ADD_FAILURE() << "no fixture " << name;
  return ran(std::move(text));
}

// One row of a table: a check, the tool output it is given and the section it must answer. The why
// text is printed with a failure and has no effect on the result.
struct CheckCase {
  const char* why;
  Check check;
  ToolOutputText output;
  const char* status;
  float score;
  // Since empty means not compared, a row cannot state that a check must give no findings. The
  // same holds for the recommendations.
  Texts findings;  // empty: not compared
  // The default lets a row end after its findings.
  Texts recommendations = {};
};

// Uses only non-fatal expectations, so one failing row does not hide the rows after it.
void expect_cases(const std::vector<CheckCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const auto section = c.check(c.output);
    EXPECT_EQ(section.status, c.status);
    // Exact comparison works here because the expected scores are whole numbers, which a float
    // holds without rounding.
    EXPECT_EQ(section.score, c.score);
    if (!c.findings.empty()) {
      EXPECT_EQ(section.findings, c.findings);
    }
    if (!c.recommendations.empty()) {
      EXPECT_EQ(section.recommendations, c.recommendations);
    }
  }
}

// The wording is the same whether the tool did not start or its output held nothing usable, so
// both kinds of row share it.
Texts no_data(const std::string& tool) {
  return {"No data: " + tool + " could not be run or its output could not be read"};
}

TEST(ComplianceChecks, ReadEachValueFromItsOwnLine) {
  const Texts encrypted{"BitLocker full-disk encryption is active"};
  const Texts not_encrypted{"BitLocker encryption not fully enabled or not detected"};
  const Texts audited{"Windows audit policy includes success and failure logging"};
  const Texts fire_on{"DOMAIN profile firewall: ON", "PRIVATE profile firewall: ON",
                      "PUBLIC profile firewall: ON"};
  // The encryption and audit checks treat a tool that did not run like a negative reading, WARN
  // with 40 or 50, while the account and firewall checks answer WARN with 0 and the no-data text.
  // Five accounts still pass and six warn. Each firewall profile that is off costs 30 points: one
  // off gives 100 - 30 = 70, all three off give 100 - 90 = 10.
  expect_cases({
      {"encrypted C:", check_data_encryption, fixture("manage-bde-encrypted.txt"), "PASS", 100,
       encrypted},
      {"was PASS: \"Size: 100.00 GB\" at 0.0 %", check_data_encryption,
       fixture("manage-bde-size-100-decrypted.txt"), "WARN", 40, not_encrypted},
      {"unelevated manage-bde", check_data_encryption, fixture("manage-bde-denied.txt"), "WARN", 40,
       not_encrypted},
      {"no manage-bde", check_data_encryption, std::nullopt, "WARN", 40, not_encrypted},
      {"Windows 11 default policy", check_audit_logging, fixture("auditpol-win11.txt"), "PASS", 90,
       audited},
      {"was PASS: Success and Failure only on different subcategories",
       check_audit_logging,
       fixture("auditpol-split.txt"),
       "WARN",
       50,
       {}},
      {"unelevated auditpol", check_audit_logging, fixture("auditpol-denied.txt"), "WARN", 50, {}},
      {"no auditpol", check_audit_logging, std::nullopt, "WARN", 50, {}},
      {"was WARN ~6: \"John Smith\" is one account",
       check_access_control,
       fixture("net-user-five-with-space.txt"),
       "PASS",
       90,
       {"Local user accounts detected: ~5"}},
      {"six accounts",
       check_access_control,
       fixture("net-user-six.txt"),
       "WARN",
       65,
       {"Local user accounts detected: ~6"}},
      {"was PASS ~0: net refused",
       check_access_control,
       fixture("net-user-denied.txt"),
       "WARN",
       0,
       no_data("net"),
       {"Re-run the check where net is available"}},
      {"no net", check_access_control, std::nullopt, "WARN", 0, no_data("net")},
      {"all profiles on",
       check_firewall_profiles,
       fixture("netsh-all-on.txt"),
       "PASS",
       100,
       fire_on,
       {"All firewall profiles active \u2014 maintain current configuration"}},
      {"was PASS 100: Domain off, the others on",
       check_firewall_profiles,
       fixture("netsh-domain-off.txt"),
       "FAIL",
       70,
       {"DOMAIN profile firewall: OFF \u26A0", "PRIVATE profile firewall: ON",
        "PUBLIC profile firewall: ON"},
       {"Enable the domain profile firewall immediately"}},
      {"public off",
       check_firewall_profiles,
       fixture("netsh-public-off.txt"),
       "FAIL",
       70,
       {},
       {"Enable the public profile firewall immediately"}},
      {"all off, the wider column",
       check_firewall_profiles,
       fixture("netsh-all-off-wide.txt"),
       "FAIL",
       10,
       {}},
      {"no profile listed",
       check_firewall_profiles,
       ran("Ok.\r\n"),
       "PASS",
       100,
       {"Firewall state entries detected: 0"}},
      {"was PASS 100: no netsh", check_firewall_profiles, std::nullopt, "WARN", 0,
       no_data("netsh")},
  });
}

TEST(ComplianceChecks, HipaaChecksReadFormatListValues) {
  const auto defender = fixture("defender-on.txt");
  // When Defender is on, the second finding repeats the tool's lines with their CRLF line ends
  // inside a single string. A missing powershell scores the same FAIL and 20 as protection that is
  // switched off, because neither confirms that it is active.
  expect_cases({
      {"defender on",
       check_anti_malware,
       defender,
       "PASS",
       95,
       {"Windows Defender anti-malware is active",
        "AMServiceEnabled              : True\r\nAntivirusEnabled              : True\r\n"
        "RealTimeProtectionEnabled     : True\r\nAntivirusSignatureLastUpdated : 3/1/2026 "
        "4:12:09 AM"}},
      {"was PASS: real-time protection off",
       check_anti_malware,
       fixture("defender-realtime-off.txt"),
       "FAIL",
       20,
       {"Anti-malware protection could not be confirmed as active"}},
      {"no powershell", check_anti_malware, std::nullopt, "FAIL", 20, {}},
      {"secure screen saver",
       check_workstation,
       fixture("screensaver-secure.txt"),
       "PASS",
       100,
       {"Secure screen saver with password-on-resume is enabled"}},
      {"was PASS: not secure, time-out 1200",
       check_workstation,
       fixture("screensaver-insecure-1200.txt"),
       "WARN",
       60,
       {"Secure screen lock policy could not be confirmed"},
       {"Enforce automatic screen lock after 15 minutes of inactivity via Group Policy"}},
  });
}

TEST(SocChecks, ReadFieldsRowsAndEntries) {
  // The column header alone, as a listing with no process below it. It must count as no data
  // rather than as a computer with zero processes.
  const std::string header =
      "\"Image Name\",\"PID\",\"Session Name\",\"Session#\",\"Mem Usage\",\"Status\","
      "\"User Name\",\"CPU Time\",\"Window Title\"\r\n";
  // Names and ports are matched in their own fields and as whole numbers, so 31337 does not also
  // count as 1337. A high-risk connection costs 20 points, hence 80 for one, and more than 50
  // listening ports cost 25, hence 75 for 51. A stopped critical service costs 20: one gives 80,
  // three give 40. Other stopped services are counted in the findings but do not lower the score,
  // as the row with three stopped and one critical shows.
  expect_cases({
      {"was 'mimikatz' alone and notepad flagged by its title",
       check_running_processes,
       fixture("tasklist-suspicious.csv"),
       "FAIL",
       70,
       {"Total running processes: 5",
        "Suspicious process detected matching 'mimikatz': mimikatz,<i>&.exe",
        "Suspicious process detected matching 'psexec': PsExec64.exe",
        "1 shell processes running without verified signature"},
       {"Review unsigned shell processes for legitimacy",
        "Immediately investigate flagged processes and consider isolation"}},
      {"a shell without user",
       check_running_processes,
       fixture("tasklist-shell-only.csv"),
       "PASS",
       85,
       {"Total running processes: 2", "1 shell processes running without verified signature"}},
      {"was PASS 100: no process row", check_running_processes, ran(header), "WARN", 0,
       no_data("tasklist")},
      {"no tasklist", check_running_processes, std::nullopt, "WARN", 0, no_data("tasklist")},
      {"was three hits: 31337 also as 1337, 44440 as 4444",
       check_network_connections,
       fixture("netstat-high-risk.txt"),
       "FAIL",
       80,
       {"ESTABLISHED connections: 1", "LISTENING ports: 3", "1 connection(s) on high-risk ports",
        "Port 31337 (Back Orifice) \u2014 TCP    127.0.0.1:31337        0.0.0.0:0              "
        "LISTENING       7312"},
       {"Investigate connections on unusual ports for C2 or RAT activity"}},
      {"51 listening",
       check_network_connections,
       fixture("netstat-many-listening.txt"),
       "PASS",
       75,
       {"ESTABLISHED connections: 0", "LISTENING ports: 51"},
       {"Unusually high number of listening ports \u2014 review for unnecessary services"}},
      {"was PASS 100: no connection row", check_network_connections, ran("\r\n"), "WARN", 0,
       no_data("netstat")},
      {"was two STOPPED: ArchiveBitsSync read as bits",
       check_windows_services,
       fixture("sc-wuauserv-stopped.txt"),
       "WARN",
       80,
       {"Running services: 5", "Stopped services: 3",
        "Critical security service 'wuauserv' is STOPPED \u26A0"},
       {"Start the 'wuauserv' service immediately"}},
      {"three critical stopped",
       check_windows_services,
       fixture("sc-three-stopped.txt"),
       "WARN",
       40,
       {}},
      {"was PASS 100: no sc", check_windows_services, std::nullopt, "WARN", 0, no_data("sc")},
  });
}

TEST(SocChecks, ScoresStopAtZero) {
  // Starts with the title lines that come before the rows, which the check must pass over.
  std::string many = "\r\nActive Connections\r\n\r\n";
  // Six connections that differ only in their local port, 50000 to 50005, and all lead to remote
  // port 4444.
  for (int i = 0; i < 6; ++i)
    many +=
        "  TCP    10.0.0.2:5000" + std::to_string(i) + "     10.0.0.9:4444    ESTABLISHED  1\r\n";
  const auto section = check_network_connections(ran(many));
  // The third finding, after the counts of established connections and listening ports.
  EXPECT_EQ(section.findings[2], "6 connection(s) on high-risk ports");
  // Six hits at 20 points each would take off 120, more than the 100 available, so the score has
  // to stop at 0 instead of reaching -20.
  EXPECT_EQ(section.score, 0);
}

}  // namespace
}  // namespace hx::reports
