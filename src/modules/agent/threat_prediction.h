#pragma once
// The assistant's two fixed-rule reports: a threat forecast from the caller's evidence and a
// briefing of current threat trends. No model, network or file is involved.

#include <string>
#include <string_view>
#include <vector>

#include "modules/agent/agent_records.h"
#include "platform/clock.h"

namespace hx::agent {

[[nodiscard]] ThreatPrediction predict_threats(std::string_view system_info,
                                               const std::vector<std::string>& events,
                                               std::string_view network_activity);

// The briefing, stamped with `now`.
[[nodiscard]] SecurityIntelligence security_intelligence(platform::SystemTime now);

}  // namespace hx::agent
