// The report commands through the dispatcher, against scripted tools: the exact runs and their
// time limit, the frameworks, the exports and the store.

#include "modules/reports/reports_commands.h"

#include <gtest/gtest.h>

#include <set>

#include "fakes/fake_tool_runner.h"
#include "fakes/scoped_fake.h"
#include "ipc/registry.h"
#include "modules/reports/report_store.h"
#include "modules/reports/report_tools.h"
#include "support/dispatch_harness.h"
#include "support/process_resets.h"

namespace hx::reports {
namespace {

using ipc::Json;
using Args = std::vector<std::string>;
using ToolRun = std::pair<std::string, Args>;

// These constants hold the exact program and arguments of each run. They serve both to script the
// fake runner and to check its log, so a change to a command line must be made here as well.
const ToolRun kManageBde{"manage-bde", {"-status"}};
const ToolRun kAuditpol{"auditpol", {"/get", "/category:*"}};
const ToolRun kNetUser{"net", {"user"}};
const ToolRun kNetsh{"netsh", {"advfirewall", "show", "allprofiles"}};
// The adjacent literals join into one argument, the whole script that follows -Command.
const ToolRun kDefender{
    "powershell",
    {"-NoProfile", "-Command",
     "Get-MpComputerStatus | Select-Object -Property AMServiceEnabled,"
     "AntivirusEnabled,RealTimeProtectionEnabled,AntivirusSignatureLastUpdated | "
     "Format-List"}};
const ToolRun kScreenSaver{
    "powershell",
    {"-NoProfile", "-Command",
     "Get-ItemProperty -Path 'HKCU:\\Control Panel\\Desktop' -Name "
     "ScreenSaverIsSecure,ScreenSaveTimeOut -ErrorAction SilentlyContinue | Format-List"}};
const ToolRun kTasklist{"tasklist", {"/v", "/fo", "csv"}};
const ToolRun kNetstat{"netstat", {"-ano"}};
// sc wants a space between type= or state= and its value, which is why they are separate
// arguments.
const ToolRun kSc{"sc", {"query", "type=", "service", "state=", "all"}};
const ToolRun kHostname{"hostname", {}};

class ReportCommands : public ::testing::Test {
 protected:
  ReportCommands() {
    reset_report_store();
    register_reports_commands(registry_);
    // By default no tool can be started, so a test scripts only the tools whose result matters to
    // it, and nothing depends on the computer that runs the tests.
    for (const auto& [program, args] : {kManageBde, kAuditpol, kNetUser, kNetsh, kDefender,
                                        kScreenSaver, kTasklist, kNetstat, kSc, kHostname})
      runner_->fail(program, args, platform::ToolFailure::CannotStart);
  }
  ~ReportCommands() override { reset_report_store(); }

  // Turns the runner's log into pairs that compare as a whole, in the order of the runs. It also
  // checks the time limit of each request, so a test that calls it covers the limit too.
  std::vector<ToolRun> runs() const {
    std::vector<ToolRun> runs;
    for (const auto& request : runner_->requests()) {
      EXPECT_EQ(request.timeout, platform::kToolTimeLimit) << request.program;
      runs.emplace_back(request.program, request.args);
    }
    return runs;
  }

  test::ScopedFake<test::FakeToolRunner> runner_;
  ipc::Registry registry_;
  test::DispatchHarness harness_{registry_};
};

// Puts each section into one line of text, so a single comparison covers titles, statuses, scores
// and order. dump() writes a float with its fraction, hence 40.0 and not 40.
std::vector<std::string> titles_and_statuses(const Json& report) {
  std::vector<std::string> out;
  for (const auto& section : report["sections"])
    out.push_back(section["title"].get<std::string>() + " " + section["status"].get<std::string>() +
                  " " + section["score"].dump());
  return out;
}

TEST_F(ReportCommands, HipaaRunsItsSixToolsInOrderEachWithTheLimit) {
  // The framework is sent in lower case but must come back in upper case, in the field as well as
  // in the title.
  const Json report =
      harness_.success("generate_compliance_audit_report", {{"framework", "hipaa"}});
  // The host name is asked for last, after the six tools of the checks.
  EXPECT_EQ(runs(), (std::vector<ToolRun>{kManageBde, kAuditpol, kNetUser, kNetsh, kDefender,
                                          kScreenSaver, kHostname}));
  EXPECT_EQ(report["framework"], "HIPAA");
  EXPECT_EQ(report["title"], "HIPAA Compliance Audit Report");
  EXPECT_EQ(report["generated_by"], "Halvorix on ");
  // Nothing could start: the no-data sections, and the negative sections of the others.
  EXPECT_EQ(titles_and_statuses(report),
            (std::vector<std::string>{
                "Data Encryption (Art. 32) WARN 40.0", "Audit Logging (Art. 30) WARN 50.0",
                "Access Control (Art. 25 / Art. 32) WARN 0.0", "Firewall Status WARN 0.0",
                "Anti-Malware (\u00A7 164.308(a)(5)) FAIL 20.0",
                "Workstation Security (\u00A7 164.310(b)) WARN 60.0"}));
}

TEST_F(ReportCommands, SocRunsItsFourToolsAndATimedOutToolHasNoData) {
  // Scripted again over the CannotStart from the fixture: a run that timed out must end in the
  // same no-data section as one that did not start.
  runner_->fail(kNetstat.first, kNetstat.second, platform::ToolFailure::TimedOut);
  const Json report = harness_.success("generate_soc_report");
  EXPECT_EQ(runs(), (std::vector<ToolRun>{kTasklist, kNetsh, kNetstat, kSc, kHostname}));
  EXPECT_EQ(report["title"], "Security Operations Center Report");
  EXPECT_EQ(report["framework"], "SOC Operational Review");
  // Index 2 is the netstat section, since the sections follow the order of the tool runs.
  EXPECT_EQ(report["sections"][2]["findings"],
            Json::array({"No data: netstat could not be run or its output could not be read"}));
  EXPECT_EQ(report["sections"][2]["recommendations"],
            Json::array({"Re-run the check where netstat is available"}));
  // Tools this computer runs itself: its own readings, as the footer says.
  for (const auto& section : report["sections"]) EXPECT_EQ(section["source"], "This computer");
  const std::string html = report["html_content"];
  EXPECT_TRUE(html.contains("<p class=\"source\">Source: This computer</p>"));
  // The line break is part of the page's source text and has to be matched as it stands.
  EXPECT_TRUE(html.contains("Findings are based on live\nsystem telemetry"));
}

// The store keeps the newest 100 reports: the oldest is no longer found, the rest are.
TEST_F(ReportCommands, TheStoreKeepsTheNewestHundredReports) {
  std::vector<std::string> ids;
  // Two more than the store holds, so the first two ids are dropped and the other 100 stay.
  for (int i = 0; i < 102; ++i) ids.push_back(harness_.success("generate_soc_report")["id"]);
  for (const auto& id : {ids[0], ids[1]})
    EXPECT_EQ(harness_.failure("export_report_json", {{"reportId", id}}),
              "Report '" + id + "' not found");
  for (std::size_t i = 2; i < ids.size(); ++i) {
    // The export answers a JSON string that itself holds JSON text, so it has to be parsed once
    // more before the id can be read.
    const Json text = harness_.success("export_report_json", {{"reportId", ids[i]}});
    EXPECT_EQ(Json::parse(text.get<std::string>())["id"], ids[i]);
  }
}

// The texts a caller hands the report commands come back in their failure texts: bounded.
TEST_F(ReportCommands, TextsPastTheirBoundAreRefusedByTheReaders) {
  // One byte past the bound of 4096. The refusal names the argument and the command but does not
  // repeat the long text.
  const std::string over(4097, 'x');
  const struct {
    const char* command;
    const char* key;
  } cases[] = {{"generate_compliance_audit_report", "framework"},
               {"export_report_json", "reportId"},
               {"export_report_html", "reportId"}};
  for (const auto& c : cases) {
    EXPECT_EQ(harness_.failure(c.command, {{c.key, over}}), std::string("invalid args `") + c.key +
                                                                "` for command `" + c.command +
                                                                "`: longer than 4096 bytes");
  }
  // Exactly 4096 bytes pass the reader and reach the lookup, which repeats the whole id in its
  // failure text.
  EXPECT_EQ(harness_.failure("export_report_json", {{"reportId", std::string(4096, 'x')}}),
            "Report '" + std::string(4096, 'x') + "' not found");
  // Covers the refused framework too: it was turned away before any tool was started.
  EXPECT_TRUE(runner_->requests().empty());
}

TEST_F(ReportCommands, FrameworksAreReadInAnyCaseAndOthersRefusedBeforeAnyRun) {
  for (const char* gdpr : {"gdpr", "Gdpr", "GDPR"}) {
    const Json report = harness_.success("generate_compliance_audit_report", {{"framework", gdpr}});
    EXPECT_EQ(report["framework"], "GDPR");
    // The GDPR report has four sections; HIPAA adds two more for anti-malware and the workstation.
    EXPECT_EQ(report["sections"].size(), 4u);
  }
  // A dotless i upper-cases to I, as full upper-casing does.
  EXPECT_EQ(harness_.success("generate_compliance_audit_report",
                             {{"framework", "h\u0131paa"}})["framework"],
            "HIPAA");
  // The reports above have already run tools, so the count is taken here and compared after the
  // refusal, instead of expecting an empty log.
  const auto before = runner_->requests().size();
  EXPECT_EQ(harness_.failure("generate_compliance_audit_report", {{"framework", "PCI"}}),
            "Unsupported framework 'PCI'. Supported: GDPR, HIPAA");
  EXPECT_EQ(runner_->requests().size(), before);
  EXPECT_FALSE(harness_.failure("generate_compliance_audit_report", Json::object()).empty());
}

TEST_F(ReportCommands, ExportsAnswerTheStoredTextsUntilARestart) {
  const Json report = harness_.success("generate_soc_report");
  const std::string id = report["id"];
  EXPECT_EQ(harness_.success("export_report_html", {{"reportId", id}}), report["html_content"]);
  const Json json_text = harness_.success("export_report_json", {{"reportId", id}});
  EXPECT_EQ(json_text, report["json_content"]);
  EXPECT_EQ(Json::parse(json_text.get<std::string>())["id"], id);
  // Emptying the store stands for a restart: the reports live in memory only, and an id that has
  // just worked must now be unknown to both exports.
  reset_report_store();
  for (const char* command : {"export_report_html", "export_report_json"}) {
    EXPECT_EQ(harness_.failure(command, {{"reportId", id}}), "Report '" + id + "' not found");
    EXPECT_EQ(harness_.failure(command, {{"reportId", "x"}}), "Report 'x' not found");
  }
}

TEST_F(ReportCommands, ThreeReportsAtOnceGetThreeIds) {
  // The three commands are sent without waiting in between, so they may overlap while they draw
  // ids and write to the shared store.
  harness_.send("generate_soc_report");
  harness_.send("generate_compliance_audit_report", {{"framework", "GDPR"}});
  harness_.send("generate_compliance_audit_report", {{"framework", "HIPAA"}});
  ASSERT_TRUE(harness_.wait_for_replies(3, std::chrono::seconds(30)));
  std::set<std::string> ids;
  for (const auto& reply : harness_.replies()) {
    // Stops at the first failed reply and prints its value, since a failure carries no id to read.
    ASSERT_EQ(reply.outcome, ipc::Outcome::Success) << reply.value.dump();
    ids.insert(reply.value["id"].get<std::string>());
  }
  EXPECT_EQ(ids.size(), 3u);
  // Distinct ids are not enough: each report must also still be in the store, so that none was
  // lost when they were written together.
  for (const auto& id : ids)
    EXPECT_FALSE(harness_.success("export_report_html", {{"reportId", id}}).empty());
}

}  // namespace
}  // namespace hx::reports
