/*
 * Runs three analyses on one set of evidence, then derives a verdict and a short action list from
 * them. The forecast and the pattern ratings decide the verdict, while the briefing contributes
 * only actions. Both derived fields are filled last because they read the finished results.
 */
#include "modules/agent/comprehensive_analysis.h"

#include <algorithm>
#include <string_view>

#include "modules/agent/behavior_patterns.h"
#include "modules/agent/threat_prediction.h"

namespace hx::agent {
namespace {

constexpr std::size_t kPriorityActions = 5;
// The briefing's first actions that follow the forecast's own.
constexpr std::size_t kIntelligenceActions = 3;

bool any_pattern_rated(const std::vector<ThreatPatternAnalysis>& patterns,
                       std::initializer_list<std::string_view> levels) {
  return std::ranges::any_of(patterns, [&](const ThreatPatternAnalysis& pattern) {
    return std::ranges::find(levels, pattern.risk_level) != levels.end();
  });
}

std::string overall_risk(const ThreatPrediction& prediction,
                         const std::vector<ThreatPatternAnalysis>& patterns) {
  // The worst level is tested first, so a single "high" pattern outweighs a "medium" forecast.
  if (prediction.threat_level == "high" || any_pattern_rated(patterns, {"high", "critical"})) {
    return "HIGH RISK - Immediate action required";
  }
  if (prediction.threat_level == "medium" || any_pattern_rated(patterns, {"medium"})) {
    return "MEDIUM RISK - Monitor closely and address issues";
  }
  // Whatever matched neither test lands here, as does a "low" forecast with no patterns at all.
  return "LOW RISK - System appears secure";
}

std::vector<std::string> priority_actions(const ThreatPrediction& prediction,
                                          const SecurityIntelligence& intelligence) {
  std::vector<std::string> candidates = prediction.recommendations;
  const auto& actions = intelligence.recommended_actions;
  // The minimum keeps the end iterator in range when the briefing has fewer than three actions.
  candidates.insert(candidates.end(), actions.begin(),
                    actions.begin() + static_cast<std::ptrdiff_t>(
                                          std::min(kIntelligenceActions, actions.size())));
  std::vector<std::string> chosen;
  for (std::string& action : candidates) {
    if (chosen.size() == kPriorityActions) break;
    // Forecast actions come first and repeats are skipped without using up a place: A, B, C from
    // the forecast and B, D, E from the briefing give A, B, C, D, E. The candidates are copies, so
    // moving from them leaves the analysis intact.
    if (std::ranges::find(chosen, action) == chosen.end()) chosen.push_back(std::move(action));
  }
  return chosen;
}

}  // namespace

ComprehensiveAnalysis comprehensive_analysis(const RuleEvidence& evidence,
                                             platform::SystemTime now) {
  ComprehensiveAnalysis analysis{
      .threat_prediction =
          predict_threats(evidence.system_info, evidence.recent_events, evidence.network_activity),
      .behavioral_analysis =
          analyze_behavior_patterns(evidence.processes, evidence.connections, evidence.file_access),
      .security_intelligence = security_intelligence(now),
  };
  analysis.overall_risk_assessment =
      overall_risk(analysis.threat_prediction, analysis.behavioral_analysis);
  analysis.priority_actions =
      priority_actions(analysis.threat_prediction, analysis.security_intelligence);
  return analysis;
}

}  // namespace hx::agent
