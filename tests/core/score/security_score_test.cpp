// The security score, grade, percentile, improvements, module status and benchmark rows, from
// the module switches and the machine's uptime.

#include "core/score/security_score.h"

#include <gtest/gtest.h>

#include "core/state/app_state.h"
#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "ipc/encode.h"
#include "platform/time_text.h"
#include "support/temp_app_data.h"

namespace hx::core {
namespace {

using ipc::Json;
using platform::parse_rfc3339;

// Checks the scoring chain from input to output: switches and an uptime in seconds go into
// compute_security_score, and its result goes on to compare_with_benchmark for the percentile and
// the five category rows. Small helpers flatten a result into a vector or short string, so that
// one table row can state a whole expected outcome. Most tests are pure calls with literal inputs.
// Two install a fixed clock, and one of these also changes the shared AppState, to check the
// functions that fetch those inputs themselves; the clock and switches must be set before such a
// call.
constexpr std::uint64_t kDay = 86'400;

ModulesEnabled all_on() {
  return {};
}

// The seven values fill the members in order. A switch added to the struct later would keep its
// default here, so this list has to grow with it.
ModulesEnabled all_off() {
  return {false, false, false, false, false, false, false};
}

// The pointer to member lets one helper serve any switch: only_off(&ModulesEnabled::firewall)
// starts from the defaults, which are on, and clears just firewall.
ModulesEnabled only_off(bool ModulesEnabled::*field) {
  ModulesEnabled modules;
  modules.*field = false;
  return modules;
}

// Keeps the order of the improvements, so comparing ids also checks the order in which advice is
// given.
std::vector<std::string> improvement_ids(const SecurityScore& score) {
  std::vector<std::string> ids;
  for (const auto& item : score.improvements) ids.push_back(item.id);
  return ids;
}

std::vector<int> breakdown_of(const SecurityScore& score) {
  const auto& b = score.breakdown;
  return {b.firewall, b.antivirus, b.encryption, b.updates, b.vulnerabilities};
}

// One letter per category row, in row order: 'A' for Above, 'b' for any other standing. With
// everything on for 30 days only updates fall behind (55 against an average of 65), which gives
// AAAbA.
std::string statuses_of(const BenchmarkComparison& comparison) {
  std::string out;
  for (const auto& row : comparison.categories)
    out += row.status == BenchmarkStanding::Above ? 'A' : 'b';
  return out;
}

const std::vector<std::string> kFixedTail = {"review_firewall_rules", "run_full_scan"};

// Fits only the cases without restart advice. restart_system belongs between the toggles and this
// tail, so those rows spell out the full list.
std::vector<std::string> with_tail(std::vector<std::string> ids) {
  ids.insert(ids.end(), kFixedTail.begin(), kFixedTail.end());
  return ids;
}

// The expected score is the mean of the five breakdown values: all off at 1 hour gives 30 + 40 +
// 50 + 95 + 60 = 275, and 275 / 5 = 55. Each scored switch moves its own category, and uptime
// moves the updates value.
TEST(SecurityScore, SwitchesAndUptimeGiveTheTabulatedScores) {
  const std::vector<std::string> all_toggles = {"enable_firewall", "enable_scanner",
                                                "enable_encryption", "enable_vuln_scan"};
  // Results are written out rather than computed, so a changed threshold or average shows up here.
  // Encryption switched off still reads as above average, since its 50 beats the reference 45.
  const struct {
    const char* label;
    ModulesEnabled modules;
    std::uint64_t uptime;
    std::vector<int> breakdown;  // firewall, antivirus, encryption, updates, vulnerabilities
    int score;
    const char* grade;
    int percentile;
    std::vector<std::string> improvements;
    const char* category_status;  // Firewall, Antivirus, Encryption, Updates, Vulnerabilities
  } cases[] = {
      {"all on, 1 hour", all_on(), 3600, {85, 90, 75, 95, 80}, 85, "A", 82, kFixedTail, "AAAAA"},
      {"all on, 7 days",
       all_on(),
       7 * kDay,
       {85, 90, 75, 85, 80},
       83,
       "A",
       82,
       kFixedTail,
       "AAAAA"},
      {"all on, 14 days",
       all_on(),
       14 * kDay,
       {85, 90, 75, 70, 80},
       80,
       "A",
       82,
       kFixedTail,
       "AAAAA"},
      {"all on, 20 days",
       all_on(),
       20 * kDay,
       {85, 90, 75, 70, 80},
       80,
       "A",
       82,
       {"restart_system", "review_firewall_rules", "run_full_scan"},
       "AAAAA"},
      {"all on, 30 days",
       all_on(),
       30 * kDay,
       {85, 90, 75, 55, 80},
       77,
       "B",
       65,
       {"restart_system", "review_firewall_rules", "run_full_scan"},
       "AAAbA"},
      {"all off, 1 hour",
       all_off(),
       3600,
       {30, 40, 50, 95, 60},
       55,
       "D",
       28,
       with_tail(all_toggles),
       "bbAAA"},
      {"all off, 30 days",
       all_off(),
       30 * kDay,
       {30, 40, 50, 55, 60},
       47,
       "F",
       12,
       {"enable_firewall", "enable_scanner", "enable_encryption", "enable_vuln_scan",
        "restart_system", "review_firewall_rules", "run_full_scan"},
       "bbAbA"},
      {"firewall off, 1 hour",
       only_off(&ModulesEnabled::firewall),
       3600,
       {30, 90, 75, 95, 80},
       74,
       "B",
       65,
       with_tail({"enable_firewall"}),
       "bAAAA"},
      {"scanner off, 10 days",
       only_off(&ModulesEnabled::scanner),
       10 * kDay,
       {85, 40, 75, 85, 80},
       73,
       "B",
       65,
       with_tail({"enable_scanner"}),
       "AbAAA"},
      {"encryption off, 1 hour",
       only_off(&ModulesEnabled::encryption),
       3600,
       {85, 90, 50, 95, 80},
       80,
       "A",
       82,
       with_tail({"enable_encryption"}),
       "AAAAA"},
      {"vulnerability off, 1 hour",
       only_off(&ModulesEnabled::vulnerability),
       3600,
       {85, 90, 75, 95, 60},
       81,
       "A",
       82,
       with_tail({"enable_vuln_scan"}),
       "AAAAA"},
      {"firewall and scanner off, 40 days",
       [] {
         ModulesEnabled m;
         m.firewall = m.scanner = false;
         return m;
       }(),
       40 * kDay,
       {30, 40, 75, 55, 80},
       56,
       "D",
       28,
       {"enable_firewall", "enable_scanner", "restart_system", "review_firewall_rules",
        "run_full_scan"},
       "bbAbA"},
      {"only the unscored switches off",
       [] {
         // These three have no share in the score, so every figure must equal that of the row with
         // all on at 1 hour.
         ModulesEnabled m;
         m.network = m.vpn = m.agent = false;
         return m;
       }(),
       3600,
       {85, 90, 75, 95, 80},
       85,
       "A",
       82,
       kFixedTail,
       "AAAAA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const SecurityScore score = compute_security_score(c.modules, c.uptime);
    EXPECT_EQ(breakdown_of(score), c.breakdown);
    EXPECT_EQ(score.score, c.score);
    EXPECT_EQ(score.grade, c.grade);
    EXPECT_EQ(improvement_ids(score), c.improvements);
    const BenchmarkComparison comparison = compare_with_benchmark(score);
    EXPECT_EQ(comparison.your_score, c.score);
    EXPECT_EQ(comparison.percentile, c.percentile);
    EXPECT_EQ(statuses_of(comparison), c.category_status);
  }
}

// The limits are inclusive, so each is tried one second below and exactly on it: 604'800 s is 7
// days, 1'209'600 is 14, 1'296'000 is 15 and 2'592'000 is 30. Restart advice starts a day after
// the points drop to 70, so between 14 and 15 days points are lost without advice.
TEST(SecurityScore, UptimeThresholdsOfTheUpdatePointsAndTheRestartAdvice) {
  const struct {
    std::uint64_t uptime;
    int update_points;
    bool restart_advised;
  } cases[] = {
      {0, 95, false},         {604'799, 95, false},   {604'800, 85, false},  {1'209'599, 85, false},
      {1'209'600, 70, false}, {1'295'999, 70, false}, {1'296'000, 70, true}, {2'591'999, 70, true},
      {2'592'000, 55, true},  {400 * kDay, 55, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uptime);
    const SecurityScore score = compute_security_score(all_on(), c.uptime);
    EXPECT_EQ(score.breakdown.updates, c.update_points);
    // Held in a variable because begin() and end() below must come from the same vector.
    auto ids = improvement_ids(score);
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "restart_system") != ids.end(), c.restart_advised);
  }
}

TEST(SecurityScore, ImprovementsCarryTheirFixedTexts) {
  // Everything off and at least 15 days up brings out all seven improvements at once. This is one
  // second short of 16 days, and the text must still say 15: days are cut, not rounded.
  const SecurityScore score = compute_security_score(all_off(), 15 * kDay + 86'399);
  EXPECT_EQ(ipc::encode(score.improvements), Json::parse(R"([
    {"id":"enable_firewall","title":"Enable Firewall","description":"Turn on the firewall module for network protection","points":12,"category":"firewall","action":"toggle_module","difficulty":"easy"},
    {"id":"enable_scanner","title":"Enable Malware Scanner","description":"Activate real-time malware scanning","points":15,"category":"antivirus","action":"toggle_module","difficulty":"easy"},
    {"id":"enable_encryption","title":"Enable File Encryption","description":"Protect sensitive files with AES-256 encryption","points":8,"category":"encryption","action":"toggle_module","difficulty":"easy"},
    {"id":"enable_vuln_scan","title":"Enable Vulnerability Scanner","description":"Scan for CVEs and outdated software","points":10,"category":"vulnerabilities","action":"toggle_module","difficulty":"easy"},
    {"id":"restart_system","title":"Restart Your System","description":"System uptime is 15 days \u2014 pending updates may need a restart","points":8,"category":"updates","action":"manual","difficulty":"easy"},
    {"id":"review_firewall_rules","title":"Review Firewall Rules","description":"Check for overly permissive rules and tighten access","points":5,"category":"firewall","action":"navigate","difficulty":"medium"},
    {"id":"run_full_scan","title":"Run a Full System Scan","description":"A comprehensive scan catches threats a quick scan might miss","points":7,"category":"antivirus","action":"navigate","difficulty":"easy"}
  ])"));
}

TEST(SecurityScore, GradeAndPercentileBoundaries) {
  // The grade is taken from the sum of the five values. 399 is a mean of 79.8 and must stay a B,
  // not be rounded up to the A that starts at 400.
  const std::pair<unsigned, const char*> grades[] = {{425, "A"}, {400, "A"}, {399, "B"}, {350, "B"},
                                                     {349, "C"}, {300, "C"}, {299, "D"}, {250, "D"},
                                                     {249, "F"}, {235, "F"}, {0, "F"}};
  for (const auto& [sum, grade] : grades) EXPECT_EQ(grade_for_sum(sum), grade) << sum;

  // 101 and 255 are no real scores but fit the 8-bit argument. They get the lowest percentile, not
  // the 95 that a bare "90 or more" test would give.
  const std::pair<int, int> percentiles[] = {{100, 95}, {90, 95}, {89, 82}, {80, 82},  {79, 65},
                                             {70, 65},  {69, 45}, {60, 45}, {59, 28},  {50, 28},
                                             {49, 12},  {47, 12}, {0, 12},  {101, 12}, {255, 12}};
  for (const auto& [score, percentile] : percentiles)
    EXPECT_EQ(percentile_for_score(static_cast<std::uint8_t>(score)), percentile) << score;
}

TEST(SecurityScore, UptimeIsReadThroughThePlatformClock) {
  // The 700 ms matter. At 999 ms since the start the boot time is 11:59:59.701, and cutting both
  // times to whole seconds before subtracting would give 1 instead of 0.
  const auto now = parse_rfc3339("2026-05-01T12:00:00.700Z").value();
  const struct {
    std::chrono::milliseconds since_start;
    std::uint64_t uptime;
  } cases[] = {
      {std::chrono::milliseconds(0), 0},
      {std::chrono::milliseconds(999), 0},
      {std::chrono::milliseconds(1'296'000'500), 1'296'000},
      {std::chrono::hours(24 * 365 * 100), 1'777'636'800},  // longer than since 1970: boot at 0
  };
  for (const auto& c : cases) {
    // Each case gets its own time since start while the current time stays the same. The last one,
    // 3'153'600'000 s, exceeds the 1'777'636'800 s since 1970, so the answer stops at the latter.
    test::ScopedFake<test::FixedClock> clock(now, c.since_start);
    EXPECT_EQ(system_uptime_seconds(), c.uptime) << c.since_start.count();
  }
}

TEST(SecurityScore, TheCurrentScoreUsesTheAppStateSwitchesAndTheClock) {
  test::TempAppData app_data;
  test::ScopedFake<test::FixedClock> clock(parse_rfc3339("2026-05-01T12:00:00Z").value(),
                                           std::chrono::seconds(31 * kDay));
  // Tests for success, not for the value carried: switching off gives a successful result that
  // holds false.
  ASSERT_TRUE(AppState::instance().toggle_module("encryption", false));
  ASSERT_TRUE(AppState::instance().toggle_module("vulnerability", false));
  const SecurityScore score = current_security_score();
  // 31 days is past the 30-day limit, hence 55 for updates. 85 + 90 + 50 + 55 + 60 = 340, which
  // makes the score 68.
  EXPECT_EQ(breakdown_of(score), (std::vector<int>{85, 90, 50, 55, 60}));
  EXPECT_EQ(score.score, 68);
  EXPECT_EQ(score.grade, "C");
  // Index 2, because the encryption and vulnerability toggles come first and the restart advice
  // follows them.
  EXPECT_EQ(score.improvements[2].description,
            "System uptime is 31 days \u2014 pending updates may need a restart");
  EXPECT_EQ(current_benchmark_comparison().percentile, 45);

  auto modules = current_module_statuses();
  // Has to stop the test on failure, since the lines below index into the list: 2 is encryption, 3
  // is vulnerability.
  ASSERT_EQ(modules.size(), 6u);
  EXPECT_EQ(modules[2].status, ModuleState::Inactive);
  EXPECT_EQ(modules[3].status, ModuleState::Inactive);
}

TEST(ModuleStatus, SixRecordsWhoseStateFollowsTheSwitch) {
  ModulesEnabled modules = all_on();
  modules.encryption = false;
  modules.agent = false;
  // vpn has a switch but no record, so turning it off must leave no trace in the output.
  modules.vpn = false;
  // Encryption keeps its last_activity text while inactive: there the switch decides status and
  // enabled, not the activity text.
  EXPECT_EQ(ipc::encode(module_statuses(modules)), Json::parse(R"([
    {"name":"scanner","status":"active","enabled":true,"description":"Real-time malware scanner","last_activity":"2 minutes ago"},
    {"name":"firewall","status":"active","enabled":true,"description":"Advanced firewall manager","last_activity":"Active now"},
    {"name":"encryption","status":"inactive","enabled":false,"description":"File & folder encryption","last_activity":"1 hour ago"},
    {"name":"vulnerability","status":"active","enabled":true,"description":"Vulnerability scanner","last_activity":"Today, 3:00 PM"},
    {"name":"network","status":"active","enabled":true,"description":"Network monitor","last_activity":"Active now"},
    {"name":"agent","status":"inactive","enabled":false,"description":"AI Security Assistant","last_activity":null}
  ])"));
}

TEST(Benchmark, ComparesTheScoreWithTheFixedReferenceFigures) {
  const auto comparison = compare_with_benchmark(compute_security_score(all_off(), 3600));
  const Json written = ipc::encode(comparison);
  // Comparing dumped text is stricter than comparing Json values, where 55 and 55.0 count as
  // equal.
  EXPECT_EQ(written.dump(),
            Json::parse(R"({"your_score":55,"average_score":62,"top_10_percent":88,"percentile":28,
      "categories":[
        {"name":"Firewall","your_value":30,"average_value":68,"status":"below"},
        {"name":"Antivirus","your_value":40,"average_value":72,"status":"below"},
        {"name":"Encryption","your_value":50,"average_value":45,"status":"above"},
        {"name":"Updates","your_value":95,"average_value":65,"status":"above"},
        {"name":"Vulnerabilities","your_value":60,"average_value":58,"status":"above"}],
      "sample_size":2847})")
                .dump());
}

}  // namespace
}  // namespace hx::core
