// The advanced scan: its score and label as tables, and perform_advanced_scan through the real
// dispatcher over fake processes, the real scan state and real files.

#include "modules/scanner/advanced_scan.h"

#include <gtest/gtest.h>

#include "fakes/fake_system_info.h"
#include "fakes/scripted_process_memory.h"
#include "modules/scanner/yara_rules.h"
#include "scanner_fixture.h"

namespace hx::test {
namespace {

using ipc::Json;
using scanner::AnalysisShares;
using scanner::comprehensive_score;
using scanner::risk_assessment;

// Builds the least a memory score needs: the signature is a default one, since the table below
// depends on whether there is one and not on which.
scanner::MemoryScanResult memory_result(bool with_signature) {
  scanner::MemoryScanResult result;
  if (with_signature) result.detected_signatures.push_back({});
  return result;
}

scanner::ProcessBehavior behavior(double score) {
  scanner::ProcessBehavior rated;
  rated.behavior_score = score;
  return rated;
}

// Each analysis that ran gives a share, and the score is their mean, cut to a whole number. Basic
// gives 90 or 60, memory 85 or 40 per process, behaviour 100 minus the process's score, YARA 95 or
// 70. For everything together: (60 + 62 + 85 + 70) / 4 = 69.25, so 69.
TEST(AdvancedScanScore, IsTheMeanOfTheSharesThatRan) {
  const std::vector<scanner::MemoryScanResult> clean_memory = {memory_result(false)};
  // One process at 85 and one at 40 average 62.5, which the table expects as 62.
  const std::vector<scanner::MemoryScanResult> mixed_memory = {memory_result(false),
                                                               memory_result(true)};
  const std::vector<scanner::MemoryScanResult> no_memory;
  const std::vector<scanner::ProcessBehavior> behavior_30 = {behavior(30)};
  const std::vector<scanner::ProcessBehavior> mixed_behavior = {behavior(30), behavior(0),
                                                                behavior(15)};
  // 100 - 0.5 is cut to 99, 100 - 100 is 0, and 100 - 250 is held at 0. The mean is 99 / 3 = 33;
  // without the lower limit the third process would drag it below zero.
  const std::vector<scanner::ProcessBehavior> odd_behavior = {behavior(0.5), behavior(100),
                                                              behavior(250)};
  const std::vector<scanner::ProcessBehavior> no_behavior;
  const std::vector<scanner::YaraMatch> no_matches;
  // The outer braces are the vector and the inner pair one default match. A single pair would make
  // an empty vector, the same as no_matches.
  const std::vector<scanner::YaraMatch> a_match = {{}};
  struct Case {
    const char* what;
    // Members left out of a row count as not run. A pointer to an empty list is different: for
    // memory and behaviour it means no process was seen and gives no share, while for YARA it
    // means no match and gives 95. The shares point at the vectors above, which must outlive the
    // table.
    AnalysisShares shares;
    std::optional<int> score;
  } cases[] = {
      {"nothing ran", {}, std::nullopt},
      {"a clean basic scan", {false}, 90},
      {"a basic scan with threats", {true}, 60},
      {"memory without processes", {std::nullopt, &no_memory}, std::nullopt},
      {"memory and behaviour without processes",
       {std::nullopt, &no_memory, &no_behavior},
       std::nullopt},
      {"memory without processes beside a basic scan", {true, &no_memory}, 60},
      {"clean memory", {std::nullopt, &clean_memory}, 85},
      {"one of two processes with a signature", {std::nullopt, &mixed_memory}, 62},
      {"behaviour", {std::nullopt, nullptr, &behavior_30}, 70},
      {"behaviour of three", {std::nullopt, nullptr, &mixed_behavior}, 85},
      {"behaviour shares cut to whole numbers and never below 0",
       {std::nullopt, nullptr, &odd_behavior},
       33},
      {"YARA without matches", {std::nullopt, nullptr, nullptr, &no_matches}, 95},
      {"YARA with a match", {std::nullopt, nullptr, nullptr, &a_match}, 70},
      {"basic, memory and behaviour", {false, &clean_memory, &behavior_30}, 81},
      {"everything", {true, &mixed_memory, &mixed_behavior, &a_match}, 69},
  };
  for (const auto& c : cases) {
    const auto score = comprehensive_score(c.shares);
    // Widened to the int of the table, so that a mismatch prints as a number and "no score" still
    // compares as nullopt.
    EXPECT_EQ(score ? std::optional<int>(*score) : std::nullopt, c.score) << c.what;
  }
}

TEST(AdvancedScanScore, EachBoundaryTakesTheHigherLabel) {
  // Checks both sides of each limit, such as 90 against 89 and 60 against 59, plus the two ends of
  // the range. Moving a limit by one breaks a row.
  const std::pair<int, const char*> cases[] = {
      {100, "VERY LOW RISK"}, {90, "VERY LOW RISK"}, {89, "LOW RISK"},  {80, "LOW RISK"},
      {79, "MODERATE RISK"},  {70, "MODERATE RISK"}, {69, "HIGH RISK"}, {60, "HIGH RISK"},
      {59, "CRITICAL RISK"},  {0, "CRITICAL RISK"},
  };
  for (const auto& [score, label] : cases)
    EXPECT_EQ(risk_assessment(static_cast<std::uint8_t>(score)), label) << score;
}

class AdvancedScan : public ScannerCommands {
 protected:
  // The members are already built when this body runs, so the resets happen with the fake process
  // list and fake memory in place.
  AdvancedScan() {
    scanner::reset_scanner_system();
    scanner::reset_custom_yara_rules();
  }
  // Runs before the members are destroyed, so scan state and custom rules are cleared while the
  // fakes still stand. Leaving them would let a later test see this one's last scan.
  ~AdvancedScan() override {
    scanner::reset_scanner_system();
    scanner::reset_custom_yara_rules();
  }
  Json advanced(Json args) { return success("perform_advanced_scan", std::move(args)); }

  ScopedSystemInfo machine_;
  ScopedProcessMemory memory_;
  TempFolder temp_;
};

// A basic scan starts no scan of its own; it answers with the last file scan's session. With none
// yet, that is a blank session with an empty id and the epoch as its start, and it earns no score.
// The whole answer is compared, so an added field shows up here too.
TEST_F(AdvancedScan, BasicBeforeAnyFileScanUsesAnEmptySessionAndScoresNothing) {
  EXPECT_EQ(advanced({{"scanType", "basic"}}), Json::parse(R"({"basic_results":{"id":"",
      "scan_type":"","status":"","started_at":"1970-01-01T00:00:00Z","completed_at":null,
      "total_files":0,"scanned_files":0,"threats":[],"duration_seconds":0},"memory_results":null,
      "behavioral_results":null,"yara_results":null,"comprehensive_score":null,
      "overall_risk_assessment":"Nothing scanned"})"));
}

TEST_F(AdvancedScan, BasicAfterAScanWithThreatsAnswersThatScan) {
  // The content is a single letter, so the threat has to be recognised by the file name.
  write_file(temp_.path() / "mimikatz.exe", "x");
  const Json started = success("start_custom_scan", {{"targetPaths", {temp_.path().string()}}});
  // The custom scan is still running when its command answers. Without the wait, the basic scan
  // could pick up a session that has not found the threat yet.
  poll_until_finished(harness_, started["id"]);
  // A null targetPaths is accepted and treated like a missing one.
  const Json result = advanced({{"scanType", "basic"}, {"targetPaths", nullptr}});
  EXPECT_EQ(result["basic_results"], results("last"));
  EXPECT_EQ(result["comprehensive_score"], 60);
  EXPECT_EQ(result["overall_risk_assessment"], "HIGH RISK");
}

// Three cases are kept apart: no paths means YARA did not run and its result is null, an empty
// list means it ran over nothing and gives an empty array without a score, and a file without
// matches gives an empty array with 95.
TEST_F(AdvancedScan, YaraRunsOnlyWithTargetPathsAndScoresOnlyWithFiles) {
  const Json all_null = {
      {"basic_results", nullptr},       {"memory_results", nullptr},
      {"behavioral_results", nullptr},  {"yara_results", nullptr},
      {"comprehensive_score", nullptr}, {"overall_risk_assessment", "Nothing scanned"}};
  EXPECT_EQ(advanced({{"scanType", "yara"}}), all_null);
  EXPECT_EQ(advanced({{"scanType", "yara"}, {"targetPaths", nullptr}}), all_null);

  const Json empty = advanced({{"scanType", "yara"}, {"targetPaths", Json::array()}});
  EXPECT_EQ(empty["yara_results"], Json::array());
  EXPECT_EQ(empty["comprehensive_score"], nullptr);
  EXPECT_EQ(empty["overall_risk_assessment"], "Nothing scanned");

  write_file(temp_.path() / "notes.txt", "plain words");
  const Json clean =
      advanced({{"scanType", "yara"}, {"targetPaths", {(temp_.path() / "notes.txt").string()}}});
  EXPECT_EQ(clean["yara_results"], Json::array());
  EXPECT_EQ(clean["comprehensive_score"], 95);
  EXPECT_EQ(clean["overall_risk_assessment"], "VERY LOW RISK");

  // The two letters alone are enough for the PE_Executable rule. The path names this file and not
  // the folder, so notes.txt plays no part in the result.
  write_file(temp_.path() / "tool.exe", "MZ");
  const Json matched =
      advanced({{"scanType", "yara"}, {"targetPaths", {(temp_.path() / "tool.exe").string()}}});
  ASSERT_EQ(matched["yara_results"].size(), 1u);
  EXPECT_EQ(matched["yara_results"][0]["rule_id"], "PE_Executable");
  EXPECT_EQ(matched["comprehensive_score"], 70);
  EXPECT_EQ(matched["overall_risk_assessment"], "MODERATE RISK");
}

// An empty array and not null shows that the memory analysis ran. With no process to rate it gives
// no share, so the score stays null instead of turning into a perfect one.
TEST_F(AdvancedScan, MemoryWithoutProcessesScoresNothing) {
  const Json result = advanced({{"scanType", "memory"}});
  EXPECT_EQ(result["memory_results"], Json::array());
  EXPECT_EQ(result["basic_results"], nullptr);
  EXPECT_EQ(result["comprehensive_score"], nullptr);
  EXPECT_EQ(result["overall_risk_assessment"], "Nothing scanned");
}

TEST_F(AdvancedScan, ComprehensiveRunsEverythingButYaraWithoutPaths) {
  // The first process is known by its name. The second has nothing notable but 1200 MiB of memory,
  // since a shift by 20 multiplies by 1,048,576, and it gets a behaviour score of 25.
  machine_->set_processes({{4242, std::nullopt, "mimikatz.exe", std::nullopt, 0, 0},
                           {7, std::nullopt, "editor", std::nullopt, 0, 1200ull << 20}});
  const Json result = advanced({{"scanType", "comprehensive"}});
  ASSERT_EQ(result["memory_results"].size(), 2u);
  EXPECT_EQ(result["memory_results"][0]["detected_signatures"][0]["signature_id"], "SIG_MIMIKATZ");
  ASSERT_EQ(result["behavioral_results"].size(), 2u);
  EXPECT_EQ(result["behavioral_results"][1]["behavior_score"], 25.0);
  EXPECT_EQ(result["yara_results"], nullptr);
  EXPECT_EQ(result["basic_results"]["status"], "");
  // No file scan yet, so no basic share; memory (40 + 85) / 2 = 62; behaviour (100 + 75) / 2 = 87.
  EXPECT_EQ(result["comprehensive_score"], (62 + 87) / 2);
  // The shares 62 and 87 have the mean 74.5, cut to 74, which lies between 70 and 79.
  EXPECT_EQ(result["overall_risk_assessment"], "MODERATE RISK");
  // An empty path list makes YARA run, but without files it adds no share, so the score is
  // unchanged.
  const Json with_paths = advanced({{"scanType", "comprehensive"}, {"targetPaths", Json::array()}});
  EXPECT_EQ(with_paths["yara_results"], Json::array());
  EXPECT_EQ(with_paths["comprehensive_score"], (62 + 87) / 2);

  write_file(temp_.path() / "notes.txt", "plain words");
  const Json started = success("start_custom_scan", {{"targetPaths", {temp_.path().string()}}});
  poll_until_finished(harness_, started["id"]);
  // The finished clean scan now adds a basic share of 90: 239 / 3 is cut to 79. YARA stays out
  // because no paths are given.
  EXPECT_EQ(advanced({{"scanType", "comprehensive"}})["comprehensive_score"], (90 + 62 + 87) / 3);
}

// Types are matched exactly, so "Memory" with a capital is unknown. The path list itself may be
// null, as the YARA test shows, but a null inside it is refused. Whole messages are compared, so
// rewording one breaks its row.
TEST_F(AdvancedScan, UnknownTypesAndBadArgumentsAreRefused) {
  struct Case {
    Json args;
    std::string failure;
  } cases[] = {
      {{{"scanType", "Memory"}}, "Unknown scan type: Memory"},
      {{{"scanType", ""}}, "Unknown scan type: "},
      {{{"scanType", "quick"}, {"targetPaths", Json::array()}}, "Unknown scan type: quick"},
      {Json::object(),
       "invalid args `scanType` for command `perform_advanced_scan`: command "
       "perform_advanced_scan missing required key scanType"},
      {{{"scanType", 5}},
       "invalid args `scanType` for command `perform_advanced_scan`: invalid type: integer `5`, "
       "expected a string"},
      {{{"scanType", "yara"}, {"targetPaths", "/tmp"}},
       "invalid args `targetPaths` for command `perform_advanced_scan`: invalid type: string "
       "\"/tmp\", expected a sequence"},
      {{{"scanType", "yara"}, {"targetPaths", {"/tmp", nullptr}}},
       "invalid args `targetPaths` for command `perform_advanced_scan`: invalid type: null, "
       "expected a string"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure("perform_advanced_scan", c.args), c.failure) << c.args.dump();
}

}  // namespace
}  // namespace hx::test
