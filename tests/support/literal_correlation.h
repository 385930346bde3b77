#pragma once
// The behaviour correlation read word for word: every process name tried against every line, every
// line lower-cased by each step that reads it. Slow on purpose; the analysis must give the same
// records.

#include <string>
#include <vector>

#include "modules/agent/agent_records.h"

namespace hx::test {

std::vector<agent::ThreatPatternAnalysis> literal_behavior_patterns(
    const std::vector<std::string>& processes, const std::vector<std::string>& connections,
    const std::vector<std::string>& file_access);

}  // namespace hx::test
