#pragma once
// What the isolation store holds, read whole: the profiles, the event list and the dashboard's
// counts.

#include <cstdint>
#include <optional>
#include <vector>

#include "modules/isolation/isolation_records.h"

namespace hx::isolation {

inline constexpr std::uint64_t kDefaultEventLimit = 100;
inline constexpr std::uint64_t kRecentEventCap = 10;

std::vector<IsolationProfile> get_isolation_profiles();

// Newest first (equal times keep their recording order), at most `limit` (100 when none).
std::vector<IsolationEvent> get_isolation_events(std::optional<std::uint64_t> limit);

// Counted in one pass under one lock, so the values describe one moment.
IsolationDashboard get_isolation_dashboard();

}  // namespace hx::isolation
