/*
 * Turns a scan's counts and elapsed time into a percentage and a linear estimate of the time left.
 */
#include "modules/scanner/scan_progress.h"

#include <algorithm>

#include <fmt/format.h>

namespace hx::scanner {

float scan_progress_percent(std::uint64_t total_files, std::uint64_t scanned_files) {
  if (total_files == 0) return 0.0f;
  float share = static_cast<float>(scanned_files) / static_cast<float>(total_files);
  return std::min(share * 100.0f, 100.0f);
}

std::optional<std::string> estimate_time_remaining(float progress,
                                                   std::chrono::nanoseconds since_start) {
  // Written as a negated range so that NaN is refused too.
  if (!(progress > 1.0f && progress < 100.0f)) return std::nullopt;
  auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(since_start).count();
  double elapsed = static_cast<double>(std::max<std::int64_t>(whole_seconds, 1));
  double fraction = static_cast<double>(progress) / 100.0;
  // At 25% after 20 seconds: 20 / 0.25 - 20 = 60, given as "1 min 0 sec"; fractions of a second
  // are cut off.
  auto remaining = static_cast<std::uint64_t>(std::max(elapsed / fraction - elapsed, 0.0));
  if (remaining < 60) return fmt::format("{} seconds", remaining);
  return fmt::format("{} min {} sec", remaining / 60, remaining % 60);
}

}  // namespace hx::scanner
