#pragma once
// The attack-surface snapshot: the listening sockets that `netstat -an` shows, matched against
// a table of well-known risky services.

#include <string_view>
#include <vector>

#include "modules/flagship/flagship_records.h"

namespace hx::flagship {

// One item per LISTENING line whose local port is in the table, in the order of the lines.
std::vector<ExposureItem> exposure_items(std::string_view netstat_output);

// The counts and score of `items`: 10, plus 5 per item, 20 per critical and 10 per high one,
// at most 100.
AttackSurfaceSnapshot snapshot_of(std::vector<ExposureItem> items, std::string last_updated);

// Runs netstat now; a netstat that cannot run gives a snapshot without items.
AttackSurfaceSnapshot attack_surface_snapshot();

}  // namespace hx::flagship
