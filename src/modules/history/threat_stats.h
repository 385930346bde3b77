#pragma once
// The summary of the threat history for the analytics page: fixed windows, severities, types, a
// 14-day series, a 24-hour profile and the 30-day trend, all in UTC.

#include <vector>

#include "modules/history/history_records.h"

namespace hx::history {

// Sample events are no threats: they count nowhere.
ThreatStats compute_threat_stats(const std::vector<ThreatEvent>& history, platform::SystemTime now);

// The statistics of the process's history (importing it first if needed).
ThreatStats get_threat_stats();

}  // namespace hx::history
