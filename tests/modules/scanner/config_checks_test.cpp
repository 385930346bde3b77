// The configuration checks over tool outputs written from Windows's own, one reader at a time,
// and all seven through the dispatcher with the tools answered by a script.

#include <gtest/gtest.h>
#include <unistd.h>

#include "fakes/fake_tool_runner.h"
#include "fakes/scoped_fake.h"
#include "modules/scanner/config_checks.h"
#include "modules/scanner/scanner_commands.h"
#include "platform/time_text.h"
#include "support/dispatch_harness.h"
#include "support/source_paths.h"
#include "support/temp_folder.h"

namespace hx::test {
namespace {

using ipc::Json;
using scanner::Vulnerability;

// The failure is not fatal and the text comes back empty. Without it, a missing fixture would go
// unnoticed in cases that expect no finding, because empty output yields none.
std::string check_fixture(const std::string& name) {
  const auto path = test::fixtures_dir() / "config_checks" / name;
  std::string text = read_file(path);
  if (text.empty()) ADD_FAILURE() << "no fixture " << path;
  return text;
}

std::vector<std::string> titles(const std::vector<Vulnerability>& found) {
  std::vector<std::string> out;
  for (const auto& v : found) out.push_back(v.title);
  return out;
}

using Reader = void (*)(std::string_view, std::vector<Vulnerability>&);

// Starts with a fresh list on each call. The readers append to the list they are given, so a
// shared one would carry findings over from the call before.
std::vector<std::string> titles_of(Reader reader, std::string_view output) {
  std::vector<Vulnerability> found;
  reader(output, found);
  return titles(found);
}

using Titles = std::vector<std::string>;

// The line is taken word by word, and the first word that is wholly a 32-bit unsigned number wins.
// "-3" is passed over for the 5 behind it, and 4294967296 is one too large, so 7 is taken.
// "length:5" is one word and no number.
TEST(ConfigChecks, FirstNumberInLine) {
  const struct {
    const char* line;
    // No number and zero are different answers: a minimum length of 0 is a finding of its own,
    // whereas a lockout threshold of "Never" has no number at all.
    std::optional<std::uint32_t> number;
  } cases[] = {
      {"Minimum password length: 0", 0u},
      {"Minimum password length:                              14", 14u},
      {"Lockout threshold:                                    Never", std::nullopt},
      {"Lockout threshold: +3", 3u},
      {"Lockout threshold: -3 5", 5u},
      {"Value 4294967296 then 7", 7u},
      {"Value 4294967295", 4294967295u},
      {"length:5", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(scanner::first_number_in_line(c.line), c.number) << c.line;
}

// Empty output gives no finding: the reader reports a firewall only when the text says it is off,
// not when it says nothing.
TEST(ConfigChecks, FirewallProfileOff) {
  EXPECT_EQ(
      titles_of(scanner::check_firewall_profile, check_fixture("netsh-currentprofile-off.txt")),
      Titles{"Windows Firewall Disabled"});
  EXPECT_EQ(
      titles_of(scanner::check_firewall_profile, check_fixture("netsh-currentprofile-on.txt")),
      Titles{});
  EXPECT_EQ(titles_of(scanner::check_firewall_profile, ""), Titles{});
}

TEST(ConfigChecks, ListeningServicesOncePerServiceInTableOrder) {
  std::vector<Vulnerability> found;
  // The findings follow the order of the reader's own table of services, not the order of the rows
  // in the fixture.
  scanner::check_listening_services(check_fixture("netstat-an.txt"), found);
  // 445 twice (v4 and v6) gives one finding; 4450 and 4321 none; local port 21 of an established
  // connection none; UDP 3389 none, since UDP rows have no LISTENING state.
  ASSERT_EQ(titles(found), (Titles{"Telnet Port 23 Open", "SMB / File Sharing Port 445 Open",
                                   "PostgreSQL Database Port 5432 Open"}));
  // The size was asserted through the titles above, so the indexes 0 to 2 used from here on exist.
  const Vulnerability& smb = found[1];
  EXPECT_EQ(smb.description,
            "Port 445 (SMB / File Sharing) is open and listening for connections. This service "
            "may expose the system to remote attacks if not properly secured.");
  EXPECT_EQ(smb.severity, core::ThreatSeverity::High);
  EXPECT_EQ(smb.affected_software, "SMB / File Sharing Service");
  EXPECT_EQ(smb.current_version, "Port 445");
  // An open port has no version that would repair it, so the field stays unset and only the
  // remediation gives advice.
  EXPECT_FALSE(smb.fixed_version);
  EXPECT_EQ(smb.remediation,
            "Disable the SMB / File Sharing service if not needed, or ensure it is properly "
            "secured with authentication and encryption.");
  EXPECT_EQ(found[0].severity, core::ThreatSeverity::Critical);
  EXPECT_EQ(found[2].severity, core::ThreatSeverity::Medium);
}

// Length and lockout are judged separately. The first fixture breaks only the length rule, the
// second breaks both, and the strict one neither.
TEST(ConfigChecks, AccountPolicy) {
  std::vector<Vulnerability> found;
  scanner::check_account_policy(check_fixture("net-accounts-win11.txt"), found);
  ASSERT_EQ(titles(found), Titles{"Weak Minimum Password Length"});
  EXPECT_EQ(found[0].current_version, "0 characters");
  EXPECT_EQ(found[0].description,
            "Minimum password length is 0 characters, below the recommended 8-character minimum.");
  EXPECT_EQ(found[0].fixed_version, "8+ characters");

  // The reader appends, so without clearing, the finding of the first fixture would stand in front
  // of the next two.
  found.clear();
  scanner::check_account_policy(check_fixture("net-accounts-no-lockout.txt"), found);
  ASSERT_EQ(titles(found), (Titles{"Weak Minimum Password Length", "No Account Lockout Policy"}));
  // 7 is the highest length that still counts as weak, since the recommended minimum is 8.
  EXPECT_EQ(found[0].current_version, "7 characters");
  EXPECT_EQ(found[1].fixed_version, "5\u201310 attempts");
  EXPECT_EQ(found[1].current_version, "No lockout");
  EXPECT_EQ(found[1].remediation,
            "Set lockout threshold to 5\u201310 attempts via Local Security Policy > Account "
            "Policies > Account Lockout Policy.");

  EXPECT_EQ(titles_of(scanner::check_account_policy, check_fixture("net-accounts-strict.txt")),
            Titles{});
}

TEST(ConfigChecks, GuestOnlyWhenTheAccountActiveLineSaysYes) {
  // The second fixture is there for an inactive account whose listing may hold a yes elsewhere;
  // only the line about the account being active decides.
  const struct {
    const char* fixture;
    bool finding;
  } cases[] = {
      {"net-user-guest-inactive.txt", false},
      {"net-user-guest-inactive-password-required.txt", false},
      {"net-user-guest-active.txt", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(titles_of(scanner::check_guest_account, check_fixture(c.fixture)),
              c.finding ? Titles{"Guest Account Enabled"} : Titles{})
        << c.fixture;
  }
  // Letter case and the carriage return at the end of the line make no difference.
  EXPECT_EQ(titles_of(scanner::check_guest_account, "ACCOUNT ACTIVE    YES\r\n"),
            Titles{"Guest Account Enabled"});
  // The yes stands on a line of its own, so it must not be read as the answer to the line before
  // it.
  EXPECT_EQ(titles_of(scanner::check_guest_account, "Account active No\nyes\n"), Titles{});
}

// The two values have opposite senses. fDenyTSConnections forbids connections, so 0 is the
// finding; DisableRealtimeMonitoring switches protection off, so 1 is. An error text holds no
// value and counts as neither.
TEST(ConfigChecks, RegistryValues) {
  EXPECT_EQ(titles_of(scanner::check_remote_desktop, check_fixture("reg-fdenytsconnections-0.txt")),
            Titles{"Remote Desktop Protocol (RDP) Enabled"});
  EXPECT_EQ(titles_of(scanner::check_remote_desktop, check_fixture("reg-fdenytsconnections-1.txt")),
            Titles{});
  EXPECT_EQ(
      titles_of(scanner::check_realtime_protection, check_fixture("reg-disablerealtime-1.txt")),
      Titles{"Windows Defender Real-Time Protection Disabled"});
  EXPECT_EQ(
      titles_of(scanner::check_realtime_protection, check_fixture("reg-disablerealtime-0.txt")),
      Titles{});
  EXPECT_EQ(titles_of(scanner::check_remote_desktop,
                      "ERROR: The system was unable to find the specified registry key or value."),
            Titles{});
}

// The check is handed the outcome of the probe and touches no folder itself, so the path here is
// only text for the messages. Refused and NotExamined add nothing; only Writable does.
TEST(ConfigChecks, WriteAccessFindingNamesTheFolder) {
  const platform::ProtectedFolder folder{"/usr/bin", "System Programs Directory"};
  std::vector<Vulnerability> found;
  scanner::check_write_access(folder, platform::WriteProbe::Refused, found);
  scanner::check_write_access(folder, platform::WriteProbe::NotExamined, found);
  EXPECT_TRUE(found.empty());
  scanner::check_write_access(folder, platform::WriteProbe::Writable, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].title, "System Programs Directory Has Weak Permissions");
  EXPECT_EQ(found[0].description,
            "The System Programs Directory (/usr/bin) is writable by the current user, which could "
            "allow malware to modify critical system files.");
  EXPECT_EQ(found[0].remediation,
            "Review and restrict write permissions on /usr/bin. Only administrators should have "
            "write access.");
}

// Program and argument list are what the scripted runner is keyed by. A change to the query in the
// checks, even in the way the hive is written, has to be made here as well.
const std::vector<std::string> kRemoteDesktopQuery = {
    "query", "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Terminal Server", "/v",
    "fDenyTSConnections"};
const std::vector<std::string> kDefenderQuery = {
    "query", "HKLM\\SOFTWARE\\Microsoft\\Windows Defender\\Real-Time Protection", "/v",
    "DisableRealtimeMonitoring"};

// The fake runner is the first member, so it stands before the commands are registered and goes
// last. harness_ is built from registry_ and has to follow it.
class ScriptedChecks : public ::testing::Test {
 protected:
  ScriptedChecks() { scanner::register_scanner_commands(registry_); }

  // Sets up a machine with nine findings: one for the firewall, three ports, two from the account
  // policy, the guest account, Remote Desktop and Defender. The folder probes are not scripted, as
  // they ask the real file system.
  void script_weak_machine() {
    runner_->on("netsh", {"advfirewall", "show", "currentprofile", "state"},
                check_fixture("netsh-currentprofile-off.txt"));
    runner_->on("netstat", {"-an"}, check_fixture("netstat-an.txt"), 1);
    runner_->on("net", {"accounts"}, check_fixture("net-accounts-no-lockout.txt"));
    runner_->on("net", {"user", "guest"}, check_fixture("net-user-guest-active.txt"));
    runner_->on("reg", kRemoteDesktopQuery, check_fixture("reg-fdenytsconnections-0.txt"));
    runner_->on("reg", kDefenderQuery, check_fixture("reg-disablerealtime-1.txt"));
  }

  ScopedFake<FakeToolRunner> runner_;
  ipc::Registry registry_;
  DispatchHarness harness_{registry_};
};

// Tests run as root, so both system folders take the probe: their two findings end the list.
const Titles kProbeTitles = {"System Programs Directory Has Weak Permissions",
                             "System Configuration Directory Has Weak Permissions"};

// Takes the list by value and returns it extended. Under any other user the probes are expected to
// find nothing, so the list stays as it is.
Titles with_probes(Titles titles) {
  if (::geteuid() == 0) titles.insert(titles.end(), kProbeTitles.begin(), kProbeTitles.end());
  return titles;
}

// The order of the findings is part of what is tested: it follows the order of the checks, with
// the folder probes last.
TEST_F(ScriptedChecks, AllSevenChecksInOrder) {
  script_weak_machine();
  const Json found = harness_.call("get_vulnerabilities").value;
  Titles got;
  for (const Json& v : found) got.push_back(v["title"].get<std::string>());
  EXPECT_EQ(got,
            with_probes({"Windows Firewall Disabled", "Telnet Port 23 Open",
                         "SMB / File Sharing Port 445 Open", "PostgreSQL Database Port 5432 Open",
                         "Weak Minimum Password Length", "No Account Lockout Policy",
                         "Guest Account Enabled", "Remote Desktop Protocol (RDP) Enabled",
                         "Windows Defender Real-Time Protection Disabled"}));
  // Compares the names as a list, so the order of the fields in the answer is fixed as well as
  // their presence.
  std::vector<std::string> keys;
  for (const auto& [key, value] : found[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "cve_id", "title", "description", "severity",
                                            "affected_software", "current_version", "fixed_version",
                                            "detected_at", "status", "remediation", "emulated"}));
  // A runner that emulates nothing answers for this computer.
  for (const Json& v : found) EXPECT_EQ(v["emulated"], false) << v["title"];
  EXPECT_EQ(found[0]["cve_id"], nullptr);
  EXPECT_EQ(found[0]["status"], "open");
  EXPECT_EQ(found[0]["severity"], "critical");
  EXPECT_TRUE(found[0]["detected_at"].get<std::string>().ends_with("Z"));
  // Each tool gets ten seconds, so a hanging one delays the list but cannot hold it up for good.
  for (const auto& request : runner_->requests())
    EXPECT_EQ(request.timeout, std::chrono::seconds(10)) << request.program;
}

// Five of the six tool calls fail, in both ways, before and after the one that answers. Its
// finding still arrives, so a failed tool ends its own check and not the run, and it produces no
// finding of its own.
TEST_F(ScriptedChecks, ToolsThatCannotStartOrHangArePassedOver) {
  runner_->fail("netsh", {"advfirewall", "show", "currentprofile", "state"},
                platform::ToolFailure::TimedOut);
  runner_->fail("netstat", {"-an"}, platform::ToolFailure::CannotStart);
  runner_->on("net", {"accounts"}, check_fixture("net-accounts-win11.txt"));
  runner_->fail("net", {"user", "guest"}, platform::ToolFailure::CannotStart);
  runner_->fail("reg", kRemoteDesktopQuery, platform::ToolFailure::CannotStart);
  runner_->fail("reg", kDefenderQuery, platform::ToolFailure::TimedOut);
  Titles got;
  for (const Json& v : harness_.call("get_vulnerabilities").value)
    got.push_back(v["title"].get<std::string>());
  EXPECT_EQ(got, with_probes({"Weak Minimum Password Length"}));
}

TEST_F(ScriptedChecks, AScanCountsTheFindings) {
  script_weak_machine();
  const Json scan = harness_.call("scan_vulnerabilities").value;
  EXPECT_EQ(scan["status"], "completed");
  // Nine blank titles stand for the nine findings of the weak machine, since only the size is
  // used. As root the two folder findings make it 11.
  EXPECT_EQ(scan["vulnerabilities_found"], with_probes(Titles(9)).size());
  // Counts the checks carried out, not the findings, so it stays 7 however many problems turn up.
  EXPECT_EQ(scan["items_scanned"], 7);
  const auto started = platform::parse_rfc3339(scan["started_at"].get<std::string>());
  const auto completed = platform::parse_rfc3339(scan["completed_at"].get<std::string>());
  // Fatal, because the next line dereferences both times.
  ASSERT_TRUE(started && completed);
  // Scripted tools answer at once, so both times may well be equal; a strict comparison would fail
  // now and then.
  EXPECT_LE(*started, *completed);
  // The length of a UUID in text form: 32 hexadecimal digits and four hyphens.
  EXPECT_EQ(scan["id"].get<std::string>().size(), 36u);
}

}  // namespace
}  // namespace hx::test
