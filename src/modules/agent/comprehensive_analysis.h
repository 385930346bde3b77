#pragma once
// The assistant's three local analyses run on one set of evidence, with an overall verdict and
// the actions to take first.

#include <string>
#include <vector>

#include "modules/agent/agent_records.h"
#include "platform/clock.h"

namespace hx::agent {

// What the caller gathered from the other commands: the forecast reads the first three, the
// behaviour correlation the last three.
struct RuleEvidence {
  std::string system_info;
  std::vector<std::string> recent_events;
  std::string network_activity;
  std::vector<std::string> processes;
  std::vector<std::string> connections;
  std::vector<std::string> file_access;
};

// The intelligence briefing is stamped with `now`.
[[nodiscard]] ComprehensiveAnalysis comprehensive_analysis(const RuleEvidence& evidence,
                                                           platform::SystemTime now);

}  // namespace hx::agent
