// Behaviour analysis: the rating rules as a table, which processes are rated, and the answer of
// analyze_behavioral_patterns over a fake process list.

#include "modules/scanner/process_behavior.h"

#include <gtest/gtest.h>

#include "fakes/fake_system_info.h"
#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "modules/scanner/scanner_commands.h"
#include "platform/time_text.h"
#include "support/dispatch_harness.h"
#include "support/process_resets.h"

namespace hx::scanner {
namespace {

// The expected texts count a megabyte as 1,048,576 bytes: 1200 * kMb must print as "1200.0 MB".
// With 1,000,000 here the figures in the table would no longer match.
constexpr std::uint64_t kMb = 1'048'576;
// A fixed time lets the timestamps be compared exactly. Its .25 seconds come back as .250Z in the
// command's reply.
const platform::SystemTime kNow = platform::parse_rfc3339("2026-03-04T05:06:07.25Z").value();

const std::string kCpuAdvice1 = "Monitor CPU usage closely";
const std::string kCpuAdvice2 = "Consider terminating suspicious processes";
const std::string kMemoryAdvice1 = "Check for memory leaks";
const std::string kMemoryAdvice2 = "Consider restarting the application";
const std::string kNormal = "No specific recommendations - system appears normal";

// The id is 77 for each process, and RatingRules expects it back. Without an exe the path stays
// empty, so the points for a temporary folder cannot apply.
platform::ProcessInfo process(std::string name, float cpu, std::uint64_t memory,
                              std::optional<std::string> exe = {}) {
  return {77, std::nullopt, std::move(name), std::move(exe), cpu, memory};
}

// anomaly_type, description, confidence
using Anomaly = std::tuple<std::string, std::string, double>;

// A score is a sum: 30 for CPU above 80 or 15 above 50, 25 for memory above 1000 MB or 10 above
// 500, and 15 for a path in a temporary folder. The miner row is 30 + 25 + 15 = 70 and the app row
// 15 + 10 = 25. The notepad anomaly adds no points: at 6% CPU the score is 0.
TEST(ProcessBehavior, RatingRules) {
  struct Case {
    platform::ProcessInfo process;
    double score;
    // Of the scores in the table, 0 and 15 are SAFE, 25 is LOW RISK, 40 is MEDIUM RISK and 70 is
    // HIGH RISK.
    std::string risk;
    // The CPU and memory anomalies go with the upper thresholds: 60% CPU with 600 MB scores 25 but
    // lists none.
    std::vector<Anomaly> anomalies;
    // CPU advice comes before memory advice. kNormal stands alone when neither applies, even
    // beside the notepad anomaly.
    std::vector<std::string> recommendations;
  } cases[] = {
      {process("miner.exe", 90, 1200 * kMb, "C:\\Users\\a\\AppData\\Local\\Temp\\miner.exe"),
       70,
       "HIGH RISK",
       {{"High CPU Usage", "Process using 90.0% CPU, which is unusually high", 0.85},
        {"High Memory Usage", "Process using 1200.0 MB memory, which is unusually high", 0.75}},
       {kCpuAdvice1, kCpuAdvice2, kMemoryAdvice1, kMemoryAdvice2}},
      {process("app", 60, 600 * kMb), 25, "LOW RISK", {}, {kNormal}},
      {process("notepad.exe", 6, 10 * kMb),
       0,
       "SAFE",
       {{"Suspicious Process Behavior",
         "Notepad.exe showing unusual CPU activity (6.0%), possible code injection", 0.7}},
       {kNormal}},
      {process("Notepad++.exe", 5, 0), 0, "SAFE", {}, {kNormal}},
      {process("probe", 0, 0, "/tmp/probe/probe"), 15, "SAFE", {}, {kNormal}},
      {process("probe", 0, 0, "/var/tmp/probe"), 15, "SAFE", {}, {kNormal}},
      {process("probe", 0, 0, "C:\\TMP\\probe.exe"), 15, "SAFE", {}, {kNormal}},
      {process("probe", 0, 0, "/home/a/tmpfiles/probe"), 0, "SAFE", {}, {kNormal}},
      // The thresholds are strict.
      {process("edge", 80, 1000 * kMb), 25, "LOW RISK", {}, {kNormal}},
      {process("edge", 50, 500 * kMb), 0, "SAFE", {}, {kNormal}},
      {process("edge", 80.5f, 600 * kMb),
       40,
       "MEDIUM RISK",
       {{"High CPU Usage", "Process using 80.5% CPU, which is unusually high", 0.85}},
       {kCpuAdvice1, kCpuAdvice2}},
      {process("hog", 1, 1500 * kMb + kMb / 4),
       25,
       "LOW RISK",
       {{"High Memory Usage", "Process using 1500.2 MB memory, which is unusually high", 0.75}},
       {kMemoryAdvice1, kMemoryAdvice2}},
      {process("notepad", 95, 2000 * kMb, "/tmp/notepad"),
       70,
       "HIGH RISK",
       {{"High CPU Usage", "Process using 95.0% CPU, which is unusually high", 0.85},
        {"High Memory Usage", "Process using 2000.0 MB memory, which is unusually high", 0.75},
        {"Suspicious Process Behavior",
         "Notepad.exe showing unusual CPU activity (95.0%), possible code injection", 0.7}},
       {kCpuAdvice1, kCpuAdvice2, kMemoryAdvice1, kMemoryAdvice2}},
  };
  for (const auto& c : cases) {
    // Several rows share the name "probe" or "edge", so the path is added to help tell a failing
    // row.
    SCOPED_TRACE(c.process.name + " " + c.process.exe_path.value_or(""));
    const auto rated = rate_process(c.process, kNow);
    EXPECT_EQ(rated.process_id, 77u);
    EXPECT_EQ(rated.process_name, c.process.name);
    EXPECT_EQ(rated.behavior_score, c.score);
    EXPECT_EQ(rated.risk_level, c.risk);
    std::vector<Anomaly> anomalies;
    for (const auto& a : rated.anomalies) {
      // Severity and time are the same for each anomaly, so they are checked here and kept out of
      // the table.
      EXPECT_EQ(a.severity, core::ThreatSeverity::Medium);
      EXPECT_EQ(a.timestamp, kNow);
      anomalies.emplace_back(a.anomaly_type, a.description, a.confidence);
    }
    // Vectors compare in order, so this also fixes the sequence: CPU, memory, then the notepad
    // anomaly.
    EXPECT_EQ(anomalies, c.anomalies);
    EXPECT_EQ(rated.recommendations, c.recommendations);
  }
}

TEST(ProcessBehavior, SystemAndServiceHostsAreSkippedButLsassIsRated) {
  // SystemSettings.exe is skipped along with System, so the match is not on the whole name.
  std::vector<platform::ProcessInfo> processes = {
      process("System", 0, 0), process("svchost.exe", 0, 0), process("lsass.exe", 0, 0),
      process("SystemSettings.exe", 0, 0)};
  // With lsass.exe the 60 workers make 61 processes to rate, more than the limit of 50. The
  // skipped hosts use up no places: lsass.exe is at index 0 and worker0 to worker48 fill 1 to 49.
  for (int i = 0; i < 60; ++i) processes.push_back(process("worker" + std::to_string(i), 0, 0));
  const auto rated = rate_processes(processes, kNow);
  ASSERT_EQ(rated.size(), 50u);
  EXPECT_EQ(rated[0].process_name, "lsass.exe");
  EXPECT_EQ(rated[1].process_name, "worker0");
  EXPECT_EQ(rated[49].process_name, "worker48");
}

TEST(ProcessBehavior, TheCommandAnswersTheRatingsOfTheSnapshot) {
  reset_scanner_system();
  test::ScopedFake<test::FixedClock> clock(kNow);
  test::ScopedSystemInfo machine;
  // System is in the snapshot but must be absent from the reply. notepad.exe gets 25 for 2048 MB
  // and 15 for /tmp, 40 in all, and at 0% CPU it shows no code injection anomaly.
  machine->set_processes({{4, std::nullopt, "System", std::nullopt, 0, 0},
                          {9, std::nullopt, "notepad.exe", "/tmp/notepad.exe", 0, 2048 * kMb}});
  ipc::Registry registry;
  register_scanner_commands(registry);
  test::DispatchHarness harness(registry);
  const auto reply = harness.call("analyze_behavioral_patterns", ipc::Json::object());
  ASSERT_EQ(reply.outcome, ipc::Outcome::Success) << reply.value.dump();
  EXPECT_EQ(reply.value, ipc::Json::parse(R"([{"process_id":9,"process_name":"notepad.exe",
      "behavior_score":40.0,"anomalies":[{"anomaly_type":"High Memory Usage","severity":"medium",
      "description":"Process using 2048.0 MB memory, which is unusually high","confidence":0.75,
      "timestamp":"2026-03-04T05:06:07.250Z"}],"risk_level":"MEDIUM RISK",
      "recommendations":["Check for memory leaks","Consider restarting the application"]}])"));
  reset_scanner_system();
}

}  // namespace
}  // namespace hx::scanner
