// The behaviour correlation: the edge cases of its rules, the two mended readings of missing pids,
// agreement with the literal nested-loop reading, and a request of several megabytes.

#include "modules/agent/behavior_patterns.h"

#include <random>
#include <string>
#include <vector>

#include "agent_fixture.h"
#include "support/literal_correlation.h"

namespace hx::test {
namespace {

using ipc::Json;
using Lines = std::vector<std::string>;
using agent::ThreatPatternAnalysis;

// Evidence goes in as three lists of plain lines, for processes, connections and files, and comes
// out as one record per rule step that found something, or a single "normal" record if none did.
// The table tests call the analysis directly and pin exact texts, counts and order. A seeded
// random test compares it with literal_behavior_patterns, a second implementation that serves as
// the reference. The final two tests use the AgentCommands fixture to send the same kinds of lines
// through the dispatcher as JSON.
std::vector<ThreatPatternAnalysis> analyse(const Lines& p, const Lines& c, const Lines& f) {
  return agent::analyze_behavior_patterns(p, c, f);
}

// The running number starts at 0 and keeps the lines distinct, so a test can see which ones were
// kept and in what order.
Lines numbered(const std::string& stem, int count) {
  Lines lines;
  for (int i = 0; i < count; ++i) lines.push_back(stem + " " + std::to_string(i));
  return lines;
}

// Each row is built to set off exactly one step. A line that also matched another step would add a
// second record and fail the size check.
TEST(BehaviorPatterns, EachStepReportsItsLinesCountAndRisk) {
  struct Case {
    std::string name;
    // A process line reads name, pid, parent pid, separated by blanks or as quoted,
    // comma-separated fields. PowerShell.EXE with parent 1000 is thus linked to winword.exe with
    // pid 1000.
    Lines processes, connections, files;
    // The number counts matches, not input lines: "a:3389 b:2222" and "c:445" are two lines but
    // three connections, because the first matches both RDP and SSH.
    std::string description;  // of the one record expected
    // The grade depends on the step as well as the count: one persistence match is medium and two
    // are high, while one process-chain match is already high and three are critical.
    std::string risk;
    // Ports and paths match as substrings, so ":4450" contains ":445", and a RunOnce path also
    // contains the Run path and is listed under both. Process names appear in lower case, while
    // quoted evidence lines keep their own.
    Lines shown;
  } cases[] = {
      {"Office starts a shell",
       {"winword.exe 1000 1", "PowerShell.EXE 2000 1000"},
       {},
       {},
       "Suspicious process chain: 1 indicator(s) of shell/LOLBin spawning from unexpected parents",
       "high",
       {"powershell.exe (PID 2000) spawned by winword.exe (PPID 1000) \u2014 possible "
        "macro/exploit execution"}},
      {"quoted comma-separated rows and two binaries",
       {"\"winword.exe\",\"1000\",\"1\"", " \"cmd.exe\" , \"2000\" , \"1000\" ",
        "certutil.exe 3000 1", "msbuild.exe 4000 1"},
       {},
       {},
       "Suspicious process chain: 3 indicator(s) of shell/LOLBin spawning from unexpected parents",
       "critical",
       {"cmd.exe (PID 2000) spawned by winword.exe (PPID 1000) \u2014 possible macro/exploit "
        "execution",
        "Living-off-the-land binary detected: certutil.exe (PID 3000)",
        "Living-off-the-land binary detected: msbuild.exe (PID 4000)"}},
      {"RunOnce gives a Run line, then a RunOnce line",
       {},
       {},
       {"HKLM\\Software\\Microsoft\\Windows\\CURRENTVERSION\\RunOnce\\x"},
       "Persistence mechanism: 2 indicator(s) of auto-start or scheduled persistence",
       "high",
       {"Registry Run key: HKLM\\Software\\Microsoft\\Windows\\CURRENTVERSION\\RunOnce\\x",
        "Registry RunOnce key: HKLM\\Software\\Microsoft\\Windows\\CURRENTVERSION\\RunOnce\\x"}},
      {"one persistence line is medium",
       {"schtasks.exe /create"},
       {},
       {},
       "Persistence mechanism: 1 indicator(s) of auto-start or scheduled persistence",
       "medium",
       {"Scheduled task creation: schtasks.exe /create"}},
      {"port 4450 counts as SMB, five are critical",
       {},
       numbered("10.0.0.1:4450", 5),
       {},
       "Lateral movement: 5 connection(s) over 1 protocol(s) (SMB)",
       "critical",
       {"SMB connection (port 445) \u2014 10.0.0.1:4450 0",
        "SMB connection (port 445) \u2014 "
        "10.0.0.1:4450 1",
        "SMB connection (port 445) \u2014 10.0.0.1:4450 2",
        "SMB connection (port 445) \u2014 10.0.0.1:4450 3",
        "SMB connection (port 445) \u2014 10.0.0.1:4450 4"}},
      {"labels in order of first appearance, :22 inside :2222",
       {},
       {"a:3389 b:2222", "c:445"},
       {},
       "Lateral movement: 3 connection(s) over 3 protocol(s) (RDP, SSH, SMB)",
       "high",
       {"RDP connection (port 3389) \u2014 a:3389 b:2222",
        "SSH connection (port 22) \u2014 a:3389 b:2222", "SMB connection (port 445) \u2014 c:445"}},
      {"10000000 is no transfer, 25000000 is",
       {},
       {"tcp 10000000 out", "tcp +25000000 out"},
       {},
       "Data exfiltration: 1 indicator(s) of large transfers or unusual outbound ports",
       "high",
       {"Large outbound transfer (~25.0 MB): tcp +25000000 out"}},
      {"nslookup needs outbound; with dns it gives two lines",
       {},
       {"nslookup evil.example", "OUTBOUND nslookup dns query"},
       {},
       "Data exfiltration: 2 indicator(s) of large transfers or unusual outbound ports",
       "high",
       {"Possible DNS exfiltration: OUTBOUND nslookup dns query",
        "Possible DNS exfiltration: OUTBOUND nslookup dns query"}},
      {"lsass.exe alone is critical, mimikatz wins over lsass",
       {"lsass.exe", "mimikatz sekurlsa lsass"},
       {},
       {},
       "Credential access: 2 indicator(s) of credential harvesting or dumping tools",
       "critical",
       {"Credential-access indicator 'lsass': lsass.exe",
        "Credential-access indicator 'mimikatz': mimikatz sekurlsa lsass"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto records = analyse(c.processes, c.connections, c.files);
    ASSERT_EQ(records.size(), 1u) << records.front().description;
    EXPECT_EQ(records[0].description, c.description);
    EXPECT_EQ(records[0].risk_level, c.risk);
    EXPECT_EQ(records[0].observed_behaviors, c.shown);
  }
}

TEST(BehaviorPatterns, NothingFoundGivesTheOneNormalRecordCountingEveryLine) {
  // Blank lines count as analysed, so two empty connections give "2 network connections analyzed".
  // In the last row cmd.exe has a pid but no parent and excel.exe has no pid, and two missing
  // numbers must not be taken for a match.
  struct Case {
    Lines processes, connections, files;
    Lines shown;
  } cases[] = {
      {{},
       {},
       {},
       {"0 processes analyzed", "0 network connections analyzed",
        "0 file-access entries analyzed"}},
      // A shell and an Office program without pids are not parent and child.
      {{"powershell.exe", "winword.exe"},
       {"", ""},
       {"x"},
       {"2 processes analyzed", "2 network connections analyzed",
        "1 file-access entries analyzed"}},
      {{"cmd.exe 5", "excel.exe"},
       {},
       {},
       {"2 processes analyzed", "0 network connections analyzed",
        "0 file-access entries analyzed"}},
  };
  for (const Case& c : cases) {
    const auto records = analyse(c.processes, c.connections, c.files);
    ASSERT_EQ(records.size(), 1u) << records[0].description;
    EXPECT_EQ(records[0].pattern_type, "normal");
    EXPECT_EQ(records[0].frequency, "consistent");
    EXPECT_EQ(records[0].risk_level, "low");
    EXPECT_EQ(records[0].observed_behaviors, c.shown);
  }
}

TEST(BehaviorPatterns, LaterStepsShowTenLinesButCountThemAllInStepOrder) {
  const std::string roaming_temp = "C:\\Users\\a\\AppData\\Roaming\\Temp\\svc.exe";
  // Twelve lines go two past the display limit. The svc.exe path is added after them and feeds the
  // cross-signal step, not the credential count.
  Lines files = numbered("copy of ntds.dit", 12);
  files.push_back(roaming_temp);
  const auto records = analyse({"svc.exe 1 0"}, {"10.0.0.2:8080 outbound svc.exe"}, files);
  // The connection line is used twice: its outbound port makes the first record, and the name
  // svc.exe, also in the process list, makes one of the three links in the second.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].description,
            "Data exfiltration: 1 indicator(s) of large transfers or unusual outbound ports");
  // Two sensitive paths match the file line, so its text comes twice.
  EXPECT_EQ(records[1].description,
            "Cross-signal correlation: 3 linked indicator(s) across process, network, and file "
            "data");
  EXPECT_EQ(records[1].risk_level, "high");
  EXPECT_EQ(records[1].observed_behaviors,
            (Lines{"Process 'svc.exe' appears in both process list and network connections: "
                   "10.0.0.2:8080 outbound svc.exe",
                   "Process 'svc.exe' accessing sensitive path: " + roaming_temp,
                   "Process 'svc.exe' accessing sensitive path: " + roaming_temp}));
  EXPECT_EQ(records[2].description,
            "Credential access: 12 indicator(s) of credential harvesting or dumping tools");
  EXPECT_EQ(records[2].observed_behaviors.size(), 10u);
  // The first ten matches are kept, numbered 0 to 9, while the description still counts all 12.
  EXPECT_EQ(records[2].observed_behaviors[9],
            "Credential-access indicator 'ntds.dit': copy of ntds.dit 9");
}

// Lines from a small alphabet, so that names, ports, paths and words meet often.
Lines generated_lines(std::mt19937& random, std::size_t count) {
  // Quotes, commas, blanks and the empty piece disturb the splitting into fields, mixed case tests
  // the folding, and "a" lies inside "ab". The last piece is U+0130, whose full lower-case form is
  // longer in UTF-8 than the letter itself, so offsets can shift.
  static const char* const kPieces[] = {
      "cmd.exe", "winword.exe", "1",     "2",   "",         " ",       ",",        "\"",
      ":445",    ":22",         ":4444", "sam", "Outbound", "dns",     "\\temp\\", "12000000",
      "startup", "reg add",     "LSASS", "a",   "ab",       "\xC4\xB0"};
  Lines lines(count);
  for (std::string& line : lines) {
    // Zero to five pieces are joined without a separator, so empty lines occur and pieces can run
    // together into new words.
    for (std::size_t n = random() % 6; n > 0; --n) line += kPieces[random() % std::size(kPieces)];
    // About half the lines end in 0, 1 or 2. So small a range makes pids and parent pids coincide
    // often.
    if (random() % 2) line += " " + std::to_string(random() % 3);
  }
  return lines;
}

TEST(BehaviorPatterns, AgreesWithTheLiteralReadingOnGeneratedEvidence) {
  // The seed is fixed and the numbers are reduced with % instead of a library distribution, so
  // every platform gets the same lines and a failing round can be repeated.
  std::mt19937 random(31);
  for (int round = 0; round < 300; ++round) {
    // Each list has 0 to 11 lines, so empty lists are covered too.
    const Lines p = generated_lines(random, random() % 12);
    const Lines c = generated_lines(random, random() % 12);
    const Lines f = generated_lines(random, random() % 12);
    ASSERT_EQ(analyse(p, c, f), literal_behavior_patterns(p, c, f)) << "round " << round;
  }
}

TEST_F(AgentCommands, SeveralMegabytesOfEvidenceAreCorrelatedWhole) {
  Json processes = Json::array();
  Json connections = Json::array();
  // The "x" after the number ends the name: without it, "proc1" would also be found inside
  // "proc10", and the count of links would no longer be exact.
  for (int i = 0; i < 200'000; ++i) processes.push_back("proc" + std::to_string(i) + "x.exe 1 2");
  for (int i = 0; i < 100'000; ++i)
    connections.push_back("TCP 10.0.0.1:5000 1.2.3.4:80 ESTABLISHED proc" + std::to_string(i) +
                          "x.exe");
  // Guards the test itself: the evidence must really be several megabytes for the run to mean
  // anything.
  EXPECT_GT(processes.dump().size() + connections.dump().size(), 7'000'000u);
  // Read word for word this would take minutes; the bound only keeps a hang from stalling the run.
  harness_.send("analyze_behavioral_patterns_ai", {{"processList", processes},
                                                   {"networkConnections", connections},
                                                   {"fileAccessPatterns", Json::array()}});
  // The reply arrives asynchronously, and front() below needs one to be there, so a time-out has
  // to end the test here.
  ASSERT_TRUE(harness_.wait_for_replies(1, std::chrono::minutes(2)));
  const ipc::Reply reply = harness_.replies().front();
  ASSERT_EQ(reply.outcome, ipc::Outcome::Success) << failure_text(reply);
  const Json& records = reply.value;
  ASSERT_EQ(records.size(), 1u);
  // Of the 200,000 processes only the first 100,000 have a connection, one each, which gives
  // 100,000 links. The list itself stops after ten, so index 9 is proc9x.exe.
  EXPECT_EQ(records[0]["description"],
            "Cross-signal correlation: 100000 linked indicator(s) across process, network, and "
            "file data");
  EXPECT_EQ(records[0]["observed_behaviors"][9],
            "Process 'proc9x.exe' appears in both process list and network connections: TCP "
            "10.0.0.1:5000 1.2.3.4:80 ESTABLISHED proc9x.exe");
}

TEST_F(AgentCommands, ConnectionRowsHistoryTextsAndTheSystemDescriptionAreReadLikeAnyLines) {
  // As get_network_connections, get_threat_history and get_system_info give them.
  const Json connection_rows =
      Json::array({"TCP 192.168.1.5:52100 10.0.0.9:445 ESTABLISHED 4412 explorer.exe",
                   "UDP 0.0.0.0:5353 *:* 1200 svchost.exe"});
  // The TCP row serves two steps: ":445" makes it an SMB connection, and explorer.exe is also in
  // the process list. svchost.exe is not in that list, so the UDP row adds no link.
  const Json analysis =
      success("perform_comprehensive_ai_analysis",
              {{"systemInfo", "Windows 10 22H2"},
               {"recentEvents", Json::array({"Suspicious process blocked: x.exe"})},
               {"networkActivity", "2 connections, 0 unknown"},
               {"processList", Json::array({"explorer.exe 4412 800"})},
               {"networkConnections", connection_rows},
               {"fileAccessPatterns", Json::array()}});
  EXPECT_EQ(analysis["threat_prediction"]["threat_level"], "medium");
  EXPECT_EQ(analysis["behavioral_analysis"][0]["description"],
            "Lateral movement: 1 connection(s) over 1 protocol(s) (SMB)");
  EXPECT_EQ(analysis["behavioral_analysis"][1]["observed_behaviors"][0],
            "Process 'explorer.exe' appears in both process list and network connections: TCP "
            "192.168.1.5:52100 10.0.0.9:445 ESTABLISHED 4412 explorer.exe");
  // The overall rating is higher than the medium threat level above, so it cannot rest on
  // threat_prediction alone.
  EXPECT_EQ(analysis["overall_risk_assessment"], "HIGH RISK - Immediate action required");
}

}  // namespace
}  // namespace hx::test
