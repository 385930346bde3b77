/*
 * Produces two reports from fixed rules and fixed text. The forecast runs three independent rules
 * over the evidence; each one that matches adds one risk factor along with its advice, and the
 * number of factors alone then picks the level, confidence and time window. The briefing is
 * constant apart from its time stamp. Neither keeps state, so equal input gives equal output.
 */
#include "modules/agent/threat_prediction.h"

#include <fmt/format.h>
#include <array>

#include "core/text/unicode_text.h"
#include "platform/time_text.h"

namespace hx::agent {
namespace {

// More events than this that mention suspicious or blocked activity make a risk factor.
constexpr std::size_t kEventThreshold = 5;

// The views refer to string literals, so the table owns no memory and can be built at compile
// time.
struct Grade {
  std::string_view level;
  float confidence;
  std::string_view window;
};
// By the number of risk factors found (at most one per rule).
constexpr std::array<Grade, 4> kGrades{{{"low", 0.25f, "days"},
                                        {"low", 0.45f, "days"},
                                        {"medium", 0.65f, "days"},
                                        {"high", 0.85f, "immediate"}}};

std::size_t alarming_events(const std::vector<std::string>& events) {
  std::size_t count = 0;
  for (const std::string& event : events) {
    const std::string lower = core::unicode_lower(event);
    // An event counts once even when it holds both words, and lowering it first makes "BLOCKED"
    // count too.
    if (lower.contains("suspicious") || lower.contains("blocked")) ++count;
  }
  return count;
}

}  // namespace

ThreatPrediction predict_threats(std::string_view system_info,
                                 const std::vector<std::string>& events,
                                 std::string_view network_activity) {
  ThreatPrediction prediction;
  // The match is case-sensitive. This rule adds no predicted threat, yet its risk factor still
  // raises the grade.
  if (system_info.contains("Windows 10")) {
    prediction.risk_factors.emplace_back(
        "Outdated Windows version - security updates may be limited");
    prediction.recommendations.emplace_back(
        "Consider upgrading to Windows 11 for latest security features");
  }
  // The threshold itself is not enough: five alarming events add nothing, while six add a factor
  // whose text ends in "(6)".
  if (const std::size_t count = alarming_events(events); count > kEventThreshold) {
    prediction.risk_factors.push_back(
        fmt::format("High number of suspicious activities detected ({})", count));
    prediction.predicted_threats.emplace_back("Potential targeted attack or malware infection");
    prediction.recommendations.emplace_back("Run full system scan immediately");
    prediction.recommendations.emplace_back("Review firewall rules and network connections");
  }
  // Case matters here, unlike in the events. Both words together still make one factor, which
  // keeps the count within the grade table.
  if (network_activity.contains("unknown") || network_activity.contains("suspicious")) {
    prediction.risk_factors.emplace_back("Suspicious network connections detected");
    prediction.predicted_threats.emplace_back(
        "Possible data exfiltration or command & control communication");
    prediction.recommendations.emplace_back("Monitor network traffic closely");
    prediction.recommendations.emplace_back("Consider implementing network segmentation");
  }
  // The factor count is the index, and three rules with at most one factor each keep it from 0 to
  // 3. Windows 10 alone gives 1, so "low" at 0.45; all three rules give 3, so "high" at 0.85 and
  // "immediate". A fourth rule needs a fifth grade, or this would read past the end of the array.
  const Grade& grade = kGrades[prediction.risk_factors.size()];
  prediction.threat_level = grade.level;
  prediction.confidence = grade.confidence;
  prediction.time_window = grade.window;
  return prediction;
}

SecurityIntelligence security_intelligence(platform::SystemTime now) {
  // Designated initializers must follow the order in which the record declares its fields, so
  // moving a field there means moving it here.
  return {
      .threat_indicators = {"Ransomware campaigns targeting Windows systems",
                            "New phishing campaigns using AI-generated content",
                            "Supply chain attacks on popular software libraries",
                            "Zero-day exploits in web browsers"},
      .emerging_threats = {"AI-powered malware that adapts to defenses",
                           "Quantum computing threats to encryption", "IoT device-based botnets"},
      .recommended_actions = {"Update all software to latest versions",
                              "Enable multi-factor authentication everywhere",
                              "Regular security training for users",
                              "Implement network segmentation",
                              "Regular backup and testing of backups"},
      .intelligence_sources = {"Microsoft Security Intelligence", "CrowdStrike Threat Intelligence",
                               "Mandiant Threat Reports"},
      .last_updated = platform::to_plain_utc(now),
  };
}

}  // namespace hx::agent
