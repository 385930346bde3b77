// The overall verdict and the priority actions of the combined analysis.

#include "modules/agent/comprehensive_analysis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hx::test {
namespace {

using Lines = std::vector<std::string>;
// These three general actions fill up the list in this order after the prediction's own, as far as
// its limit of five allows.
const std::string kUpdate = "Update all software to latest versions";
const std::string kMfa = "Enable multi-factor authentication everywhere";
const std::string kTraining = "Regular security training for users";

TEST(ComprehensiveAnalysis, TheVerdictIsTheFirstRowThatHoldsAndActionsFollowThePrediction) {
  // Evidence fields left out of a row keep their defaults, so each row shows the effect of the
  // ones it names. Two own actions and one for the system leave room for two general ones; five
  // own leave none. The lsass.exe row raises the verdict to high while its actions stay the three
  // general ones, since patterns count for the verdict but not for the actions.
  struct Case {
    std::string name;
    agent::RuleEvidence evidence;
    std::string verdict;
    Lines actions;
  } cases[] = {
      {"empty evidence", {}, "LOW RISK - System appears secure", {kUpdate, kMfa, kTraining}},
      {"only the system rule",
       {.system_info = "Windows 10"},
       "LOW RISK - System appears secure",
       {"Consider upgrading to Windows 11 for latest security features", kUpdate, kMfa, kTraining}},
      {"a medium prediction, no pattern",
       {.system_info = "Windows 10", .network_activity = "unknown"},
       "MEDIUM RISK - Monitor closely and address issues",
       {"Consider upgrading to Windows 11 for latest security features",
        "Monitor network traffic closely", "Consider implementing network segmentation", kUpdate,
        kMfa}},
      {"a medium pattern, low prediction",
       {.file_access = {"startup folder"}},
       "MEDIUM RISK - Monitor closely and address issues",
       {kUpdate, kMfa, kTraining}},
      {"a critical pattern, low prediction",
       {.processes = {"lsass.exe"}},
       "HIGH RISK - Immediate action required",
       {kUpdate, kMfa, kTraining}},
      {"all three rules: five of the prediction's own",
       {.system_info = "Windows 10",
        .recent_events = Lines(6, "blocked"),
        .network_activity = "suspicious"},
       "HIGH RISK - Immediate action required",
       {"Consider upgrading to Windows 11 for latest security features",
        "Run full system scan immediately", "Review firewall rules and network connections",
        "Monitor network traffic closely", "Consider implementing network segmentation"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A default time point is the start of 1970, which makes the last_updated text below
    // predictable. It has a space between date and time and no offset.
    const auto analysis = agent::comprehensive_analysis(c.evidence, platform::SystemTime{});
    EXPECT_EQ(analysis.overall_risk_assessment, c.verdict);
    EXPECT_EQ(analysis.priority_actions, c.actions);
    EXPECT_EQ(analysis.security_intelligence.last_updated, "1970-01-01 00:00:00");
  }
}

}  // namespace
}  // namespace hx::test
