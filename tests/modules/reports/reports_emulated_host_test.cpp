// The reports on the emulated Windows host, through the dispatcher: a seeded elevated host, a
// host whose tools cannot start, and the SOC review of this machine's own processes, sockets
// and the emulated services, with the exported HTML checked for foreign markup.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <set>

#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "ipc/registry.h"
#include "modules/reports/reports_commands.h"
#include "platform/emulated_windows/host.h"
#include "platform/time_text.h"
#include "support/child_process.h"
#include "support/dispatch_harness.h"
#include "support/process_resets.h"
#include "support/temp_folder.h"
#include "support/test_sockets.h"

namespace hx::test {
namespace {

namespace ew = platform::emulated_windows;
using ipc::Json;

// Spelled with the hive's full name, since it serves as a key into the state document's registry
// object.
constexpr const char* kRealTime =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows Defender\\Real-Time Protection";
constexpr const char* kDesktop = "HKEY_CURRENT_USER\\Control Panel\\Desktop";

// Member order matters. The host's state file lies in the temporary folder, so folder_ has to
// exist before host_, and harness_ keeps company with registry_, which it is built from.
// Destruction runs backwards, so the folder goes last.
class ReportsOnEmulatedHost : public ::testing::Test {
 protected:
  ReportsOnEmulatedHost()
      : host_(std::make_shared<ew::EmulatedWindowsHost>(ew::state_file_in(folder_.path()))) {
    for (auto& tool : ew::builtin_tools()) host_->add(std::move(tool));
    // The tool runner is process-wide: from here on, tools started through the platform reach this
    // test's host, until the destructor puts null back.
    platform::set_tool_runner(host_);
    // The store outlives a single test, so it is emptied on both sides. Otherwise a report made by
    // one test could still be there for the next.
    reports::reset_report_store();
    reports::register_reports_commands(registry_);
  }
  ~ReportsOnEmulatedHost() override {
    reports::reset_report_store();
    platform::set_tool_runner(nullptr);
  }

  // The assertion returns from this helper alone, not from the calling test. A failed update
  // therefore marks the test as failed while its later lines still run on the old state.
  void given(const std::function<void(ew::StateDocument&)>& change) {
    ASSERT_TRUE(host_->state().update(change));
  }

  // An elevated host: C: of 100 GB not encrypted, five accounts, the Domain profile off.
  void seed_gdpr_host() {
    given([](ew::StateDocument& d) {
      d["elevated"] = true;
      // Written as JSON text so that the outer array of one volume stays an array. Nested braces
      // around a single object are easily taken for something else.
      d["bitlocker"]["volumes"] =
          ew::StateDocument::parse(R"([{"drive": "C:", "size_gb": 100, "percent_encrypted": 0}])");
      // One of the names contains a space. A reader that counted words instead of accounts would
      // report six and not the five that the GDPR test expects.
      d["accounts"]["users"] = {"Administrator", "DefaultAccount", "Guest", "John Smith",
                                "WDAGUtilityAccount"};
      d["firewall"]["profiles"] = {{"Domain", false}, {"Private", true}, {"Public", true}};
    });
  }

  TempFolder folder_;
  std::shared_ptr<ew::EmulatedWindowsHost> host_;
  ipc::Registry registry_;
  DispatchHarness harness_{registry_};
};

// Joins status and score into one string per section, so a whole report compares as a list and a
// mismatch prints readably. The score goes through dump(), which is why the expected texts carry a
// decimal, as in "WARN 40.0".
std::vector<std::string> sections_of(const Json& report) {
  std::vector<std::string> out;
  for (const auto& s : report["sections"])
    out.push_back(s["status"].get<std::string>() + " " + s["score"].dump());
  return out;
}

// The overall score is the plain mean of the sections: (40 + 90 + 90 + 70) / 4 = 72.5. Status and
// score are separate: the firewall section is FAIL with 70 because one profile is off, while the
// unencrypted drive is WARN with 40.
TEST_F(ReportsOnEmulatedHost, GdprReadsEachValueOfTheSeededHost) {
  seed_gdpr_host();
  const Json report = harness_.success("generate_compliance_audit_report", {{"framework", "gdpr"}});
  EXPECT_EQ(sections_of(report),
            (std::vector<std::string>{"WARN 40.0", "PASS 90.0", "PASS 90.0", "FAIL 70.0"}));
  EXPECT_EQ(report["sections"][2]["findings"][0], "Local user accounts detected: ~5");
  EXPECT_EQ(report["sections"][3]["findings"][0], "DOMAIN profile firewall: OFF \u26A0");
  EXPECT_EQ(report["summary"]["overall_score"], 72.5);
  EXPECT_EQ(report["summary"]["compliance_status"], "Partially Compliant");
  // The page shows a whole number where the JSON keeps the fraction, so 72.5 appears as 72. The
  // closing tag in the pattern keeps a longer number such as 725 from matching.
  EXPECT_TRUE(report["html_content"].get<std::string>().contains(">72</div>"));
}

TEST_F(ReportsOnEmulatedHost, HipaaAddsAntiMalwareAndWorkstation) {
  seed_gdpr_host();
  given([](ew::StateDocument& d) {
    d["registry"][kRealTime]["DisableRealtimeMonitoring"] = 1;
    // The screen saver values are strings in the registry, so they are seeded with an explicit
    // REG_SZ type and quoted data, unlike the bare number above. Together, no password on resume
    // and a 1200 second timeout lead to WARN 60.0 below.
    d["registry"][kDesktop]["ScreenSaverIsSecure"] = {{"type", "REG_SZ"}, {"data", "0"}};
    d["registry"][kDesktop]["ScreenSaveTimeOut"] = {{"type", "REG_SZ"}, {"data", "1200"}};
  });
  const Json report =
      harness_.success("generate_compliance_audit_report", {{"framework", "hipaa"}});
  EXPECT_EQ(report["framework"], "HIPAA");
  // Has to be fatal: the next lines index entries 4 and 5 of a vector, which is undefined when the
  // report has fewer sections.
  ASSERT_EQ(report["sections"].size(), 6u);
  EXPECT_EQ(sections_of(report)[4], "FAIL 20.0");
  EXPECT_EQ(sections_of(report)[5], "WARN 60.0");
}

std::vector<std::string> sources_of(const Json& report) {
  std::vector<std::string> out;
  for (const auto& s : report["sections"]) out.push_back(s["source"]);
  return out;
}

// Moves on by one character after a hit, so overlapping hits count too: "aa" is found twice in
// "aaa". The source line searched for below cannot overlap itself, so there the result is the
// number of lines.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The emulated host's answers are its records, not readings of this computer: every section made
// from them says so, the footer claims live telemetry only for the others, and Defender's
// signature time is one the host records, never one made up.
TEST_F(ReportsOnEmulatedHost, SectionsNameTheEmulatedHostAsTheirSource) {
  seed_gdpr_host();
  const Json hipaa = harness_.success("generate_compliance_audit_report", {{"framework", "hipaa"}});
  EXPECT_EQ(sources_of(hipaa), std::vector<std::string>(6, "Emulated Windows host"));
  const auto& anti_malware = hipaa["sections"][4];
  EXPECT_EQ(anti_malware["status"], "PASS");
  const std::string shown = anti_malware["findings"][1];
  // Nothing may follow the colon, because this host has no signature time recorded yet. A default
  // or the current time in its place would fail here.
  EXPECT_TRUE(shown.ends_with("AntivirusSignatureLastUpdated :")) << shown;
  const std::string html = hipaa["html_content"];
  EXPECT_EQ(count_of(html, "<p class=\"source\">Source: Emulated Windows host</p>"), 6u);
  EXPECT_FALSE(html.contains("Findings are based on live")) << html;
  EXPECT_TRUE(html.contains("show records of that emulated host, not readings of this computer"));
  // json_content is a string holding the exported report, not a nested object, so it is searched
  // as text. The blank after the colon is part of the expected layout.
  EXPECT_TRUE(
      hipaa["json_content"].get<std::string>().contains("\"source\": \"Emulated Windows host\""));

  // Changes the same host between two reports. The second one has to show the new time, so an
  // answer remembered from the first would fail.
  given([](ew::StateDocument& d) {
    d["defender"]["signature_last_updated"] = "3/1/2026 4:12:09 AM";
  });
  const Json again = harness_.success("generate_compliance_audit_report", {{"framework", "HIPAA"}});
  EXPECT_TRUE(again["sections"][4]["findings"][1].get<std::string>().ends_with(
      "AntivirusSignatureLastUpdated : 3/1/2026 4:12:09 AM"));

  // Processes and sockets are this machine's own, also when the emulated tools list them.
  const Json soc = harness_.success("generate_soc_report");
  // Sections 0 and 2, processes and connections, come from this computer. Section 3, the services,
  // comes from the emulated host, so one report mixes both sources.
  EXPECT_EQ(sources_of(soc), (std::vector<std::string>{"This computer", "Emulated Windows host",
                                                       "This computer", "Emulated Windows host"}));
}

TEST_F(ReportsOnEmulatedHost, NoToolStartsAndNothingPasses) {
  given([](ew::StateDocument& d) {
    d["elevated"] = true;
    // Names the tools whose start is to fail. The host stays elevated, so the results below come
    // from missing tools and not from missing rights.
    d["unstartable"] = {"manage-bde", "auditpol", "net", "netsh",   "powershell",
                        "tasklist",   "netstat",  "sc",  "hostname"};
  });
  const Json hipaa = harness_.success("generate_compliance_audit_report", {{"framework", "HIPAA"}});
  // No section may be PASS when nothing could be read. The last two keep the same marks, FAIL 20.0
  // and WARN 60.0, that the HIPAA test gets with real-time protection off and a weak screen saver.
  EXPECT_EQ(sections_of(hipaa), (std::vector<std::string>{"WARN 40.0", "WARN 50.0", "WARN 0.0",
                                                          "WARN 0.0", "FAIL 20.0", "WARN 60.0"}));
  // The computer's name is left empty when hostname cannot start, and the report is still made.
  EXPECT_EQ(hipaa["generated_by"], "Halvorix on ");
  const Json soc = harness_.success("generate_soc_report");
  EXPECT_EQ(sections_of(soc),
            (std::vector<std::string>{"WARN 0.0", "WARN 0.0", "WARN 0.0", "WARN 0.0"}));
  for (const auto& section : soc["sections"])
    EXPECT_TRUE(section["findings"][0].get<std::string>().starts_with("No data: "));
}

// A listener on a fixed loopback port; not open when the port is taken.
TestSocket listen_on(std::uint16_t port) {
  TestSocket socket(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Nothing ever connects, so a backlog of 1 is enough: the port only has to show up as listening.
  // Both failures give the caller an unopened socket, which it has to test with open().
  if (::bind(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.fd(), 1) != 0)
    return {};
  return socket;
}

// Every element of the page is one the report writes, and `text` appears only escaped.
void expect_only_own_elements(const std::string& html) {
  static const std::set<std::string> kOwn{"!DOCTYPE", "html", "head",   "meta",   "title", "style",
                                          "body",     "div",  "header", "h1",     "h2",    "h3",
                                          "span",     "ul",   "li",     "footer", "p",     "br"};
  // Takes the name after "<" or "</" as group 1. Unescaped, "<img src=x>" yields "img", which is
  // not in the set, while "&lt;img" has no "<" and is passed by. A comment start yields a bare
  // "!", which fails as well.
  static const std::regex kTag("<\\/?([!A-Za-z][A-Za-z0-9]*)");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), kTag); it != std::sregex_iterator();
       ++it)
    EXPECT_TRUE(kOwn.contains((*it)[1].str())) << "foreign element " << (*it)[0];
}

TEST_F(ReportsOnEmulatedHost, SocFlagsThisMachinesProgramsAndSocketsByTheirFields) {
  // The comma would split the name if process rows were cut at each comma, and the markup
  // characters show whether the page escapes names.
  const auto program = copy_of_program("/bin/sleep", folder_.path(), "mimikatz,<i>&.exe");
  ChildProcess mimikatz({{program.string(), "60"}});
  // The two ports catch matching by text instead of by number: 31337 ends in 1337, and 44440
  // begins with 4444. Both sockets and the child process must stay alive until the report is made.
  auto back_orifice = listen_on(31337);
  auto not_metasploit = listen_on(44440);
  if (!back_orifice.open() || !not_metasploit.open()) GTEST_SKIP() << "port 31337 or 44440 taken";
  given([](ew::StateDocument& d) {
    d["computer"]["name"] = "<img src=x>&\"";
    d["service_states"]["wuauserv"] = "stopped";
    // A decoy: its name and display name contain the letters BITS, yet it is a different service
    // from the one called that.
    d["services"]["ArchiveBitsSync"] = {{"display_name", "Archive BITS Sync"},
                                        {"bin_path", "C:\\abs.exe"}};
  });
  const Json report = harness_.success("generate_soc_report");

  const auto processes = report["sections"][0]["findings"].dump();
  EXPECT_TRUE(
      processes.contains("Suspicious process detected matching 'mimikatz': "
                         "mimikatz,<i>&.exe"))
      << processes;
  const auto connections = report["sections"][2]["findings"];
  std::size_t hits_31337 = 0;
  for (const auto& finding : connections) {
    const auto text = finding.get<std::string>();
    // Adds 1 when both conditions hold. The blank after the number keeps a longer port from
    // matching.
    hits_31337 += text.starts_with("Port 31337 ") && text.contains("127.0.0.1:31337");
    EXPECT_FALSE(text.contains(":44440")) << text;
    // A genuine listener on 1337 on the test machine is allowed; what must not happen is a 1337
    // finding drawn from the 31337 socket.
    EXPECT_FALSE(text.starts_with("Port 1337 ") && text.contains(":31337")) << text;
  }
  EXPECT_EQ(hits_31337, 1u);
  const auto& services = report["sections"][3];
  EXPECT_EQ(sections_of(report)[3], "WARN 80.0");
  EXPECT_EQ(services["findings"][2], "Critical security service 'wuauserv' is STOPPED \u26A0");

  // Looks the report up by the id it was given above, so it has to be generated first and the
  // store must not be reset in between.
  const std::string html =
      harness_.success("export_report_html", {{"reportId", report["id"]}}).get<std::string>();
  EXPECT_TRUE(html.contains("By: Halvorix on &lt;img src=x&gt;&amp;&quot;</span>"));
  EXPECT_TRUE(html.contains("mimikatz,&lt;i&gt;&amp;.exe"));
  expect_only_own_elements(html);
}

}  // namespace
}  // namespace hx::test
