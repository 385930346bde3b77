#pragma once
// How far a scan has come and how long it may still take, as get_scan_status reports them.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace hx::scanner {

// Percent of the counted files examined, in 32-bit floating point: 0 while nothing is counted,
// never above 100 (files may vanish between the two passes).
float scan_progress_percent(std::uint64_t total_files, std::uint64_t scanned_files);

// "39 seconds" or "1 min 30 sec", extrapolated from the whole seconds since the start (at least
// 1); only while the progress lies strictly between 1 and 100.
[[nodiscard]] std::optional<std::string> estimate_time_remaining(
    float progress, std::chrono::nanoseconds since_start);

}  // namespace hx::scanner
