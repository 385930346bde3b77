// The fixed-rule forecast and the intelligence briefing, directly and through the dispatcher.

#include "modules/agent/threat_prediction.h"

#include <string>
#include <vector>

#include "agent_fixture.h"
#include "fakes/fixed_clock.h"
#include "platform/time_text.h"

namespace hx::test {
namespace {

using ipc::Json;
using Lines = std::vector<std::string>;

// The first two are risk factors and the third is a recommendation. The Windows rule gives
// kOldWindows and kUpgrade together.
const std::string kOldWindows = "Outdated Windows version - security updates may be limited";
const std::string kNetwork = "Suspicious network connections detected";
const std::string kUpgrade = "Consider upgrading to Windows 11 for latest security features";

Lines repeated(const std::string& event, std::size_t times) {
  return Lines(times, event);
}

// Confidence starts at 0.25 and grows by 0.20 for each rule that fires, giving 0.45, 0.65 and
// 0.85. No rule or one rule is "low", two are "medium" and three are "high". Only the event rule
// ignores case; the other two need the exact spelling.
TEST(ThreatPrediction, EachRuleFiresOnItsOwnTextAndTheCountGrades) {
  struct Case {
    std::string name;
    std::string system;
    Lines events;
    std::string network;
    std::string level;
    // Compared with EXPECT_EQ, so the forecast has to produce exactly this float and not merely
    // one close to it.
    float confidence;
    Lines risks;
    // This can be lower than the number of risks, because the Windows rule adds a risk factor but
    // no predicted threat.
    std::size_t threats;
    std::string window;
  } cases[] = {
      {"nothing", "", {}, "", "low", 0.25f, {}, 0, "days"},
      {"exact case inside a name",
       "Microsoft Windows 10 Pro",
       {},
       "",
       "low",
       0.45f,
       {kOldWindows},
       0,
       "days"},
      {"lower case does not match", "windows 10", {}, "", "low", 0.25f, {}, 0, "days"},
      {"five events are not enough",
       "",
       repeated("SUSPICIOUS login", 5),
       "",
       "low",
       0.25f,
       {},
       0,
       "days"},
      {"six in any case, both words count once",
       "",
       {"Blocked", "suspicious and blocked", "x SuSpIcIoUs", "blocked", "blocked", "BLOCKED",
        "harmless"},
       "",
       "low",
       0.45f,
       {"High number of suspicious activities detected (6)"},
       1,
       "days"},
      {"Unknown with a capital does not fire", "", {}, "Unknown peer", "low", 0.25f, {}, 0, "days"},
      {"unknown and Windows 10",
       "Windows 10",
       {},
       "an unknown peer",
       "medium",
       0.65f,
       {kOldWindows, kNetwork},
       1,
       "days"},
  };
  // The event rule needs more than five matching events and counts events, not words. In the
  // seven-event case "suspicious and blocked" counts once and "harmless" not at all, so the text
  // reports 6.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = agent::predict_threats(c.system, c.events, c.network);
    EXPECT_EQ(p.threat_level, c.level);
    EXPECT_EQ(p.confidence, c.confidence);
    EXPECT_EQ(p.risk_factors, c.risks);
    EXPECT_EQ(p.predicted_threats.size(), c.threats);
    EXPECT_EQ(p.time_window, c.window);
  }
  // The table has no column for recommendations, so the Windows rule's single one is checked here.
  EXPECT_EQ(agent::predict_threats("Windows 10", {}, "").recommendations, Lines{kUpgrade});
}

// Besides "unknown", the word "suspicious" in the network text also fires its rule. The lists
// follow the order system, events, network, whatever the weight of each rule.
TEST(ThreatPrediction, AllThreeRulesGiveHighImmediateWithTheirListsInRuleOrder) {
  const auto p = agent::predict_threats("Windows 10", repeated("suspicious", 6), "suspicious");
  EXPECT_EQ(p.threat_level, "high");
  EXPECT_EQ(p.confidence, 0.85f);
  EXPECT_EQ(p.time_window, "immediate");
  EXPECT_EQ(p.predicted_threats,
            (Lines{"Potential targeted attack or malware infection",
                   "Possible data exfiltration or command & control communication"}));
  EXPECT_EQ(p.recommendations, (Lines{kUpgrade, "Run full system scan immediately",
                                      "Review firewall rules and network connections",
                                      "Monitor network traffic closely",
                                      "Consider implementing network segmentation"}));
}

class RuleAnalysisCommands : public AgentCommands {
 protected:
  // The clock is replaced for the whole test. The half second is there to show that the briefing
  // drops fractions: 12:00:07.5 is written as 12:00:07.
  ScopedFake<FixedClock> clock_{*platform::parse_rfc3339("2026-03-02T12:00:07.5Z")};
};

TEST_F(RuleAnalysisCommands, TheForecastIsWrittenWithTheShortFloat) {
  const Json value = success("analyze_threat_prediction", {{"systemInfo", "Windows 10 Home"},
                                                           {"recentEvents", Json::array()},
                                                           {"networkActivity", ""}});
  // Widened to double, this float would be written as 0.4499999 and more digits. The comma in the
  // searched text pins the end of the number, so 0.450 or 0.4500001 would not match either.
  EXPECT_TRUE(value.dump().contains("\"confidence\":0.45,")) << value.dump();
  EXPECT_EQ(value["risk_factors"], Json::array({kOldWindows}));
}

TEST_F(RuleAnalysisCommands, TwoBriefingsDifferOnlyInTheirPlainUtcTime) {
  const Json first = success("get_security_intelligence");
  // Twenty-five hours change the date as well as the hour, from the 2nd at 12:00:07 to the 3rd at
  // 13:00:07, so a briefing that updated only one of them would be caught.
  clock_->advance(std::chrono::hours(25));
  Json second = success("get_security_intelligence");
  EXPECT_EQ(first["last_updated"], "2026-03-02 12:00:07");
  EXPECT_EQ(second["last_updated"], "2026-03-03 13:00:07");
  // With the one expected difference evened out, comparing the whole objects shows that nothing
  // else depends on the time.
  second["last_updated"] = first["last_updated"];
  EXPECT_EQ(first, second);
  EXPECT_EQ(first["recommended_actions"].size(), 5u);
  EXPECT_EQ(first["intelligence_sources"][2], "Mandiant Threat Reports");
}

// Arguments are read one after another and the first bad one is reported. A wrong systemInfo is
// named although later keys are missing too, and fileAccessPatterns is named only once the five
// keys before it are present. A wrong item inside an array is reported under the array's key.
TEST_F(RuleAnalysisCommands, BadArgumentsAreRefusedWithTheReadersTextsInReadingOrder) {
  struct Case {
    std::string command;
    Json args;
    std::string text;
  } cases[] = {
      {"perform_comprehensive_ai_analysis", Json::object(),
       "invalid args `systemInfo` for command `perform_comprehensive_ai_analysis`: command "
       "perform_comprehensive_ai_analysis missing required key systemInfo"},
      {"perform_comprehensive_ai_analysis",
       {{"systemInfo", ""},
        {"recentEvents", Json::array()},
        {"networkActivity", ""},
        {"processList", Json::array()},
        {"networkConnections", Json::array()}},
       "invalid args `fileAccessPatterns` for command `perform_comprehensive_ai_analysis`: command "
       "perform_comprehensive_ai_analysis missing required key fileAccessPatterns"},
      {"analyze_threat_prediction",
       {{"systemInfo", 5}},
       "invalid args `systemInfo` for command `analyze_threat_prediction`: invalid type: "
       "integer `5`, expected a string"},
      {"analyze_behavioral_patterns_ai",
       {{"processList", Json::array({1})}, {"networkConnections", nullptr}},
       "invalid args `processList` for command `analyze_behavioral_patterns_ai`: invalid type: "
       "integer `1`, expected a string"},
  };
  for (const Case& c : cases) {
    // Two cases share a command, so the arguments are what tells them apart in a failure message.
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(failure(c.command, c.args), c.text);
  }
}

}  // namespace
}  // namespace hx::test
