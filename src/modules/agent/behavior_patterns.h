#pragma once
// The correlation of the caller's process, connection and file-access lines into threat patterns
// by fixed text rules: a pure computation whose time grows with the size of the lines, however
// many process names they hold.

#include <string>
#include <vector>

#include "modules/agent/agent_records.h"

namespace hx::agent {

[[nodiscard]] std::vector<ThreatPatternAnalysis> analyze_behavior_patterns(
    const std::vector<std::string>& processes, const std::vector<std::string>& connections,
    const std::vector<std::string>& file_access);

}  // namespace hx::agent
