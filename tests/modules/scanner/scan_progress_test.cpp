// Progress percentages and time estimates, with the figures the scanner page shows.

#include "modules/scanner/scan_progress.h"

#include <gtest/gtest.h>

namespace hx::scanner {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(ScanProgress, PercentOfCountedFilesInSinglePrecisionCappedAt100) {
  struct Case {
    std::uint64_t total, scanned;
    float percent;
  } cases[] = {
      {0, 0, 0.0f},       {0, 7, 0.0f},  {200, 2, 1.0f},   {200, 3, 1.5f},
      {3, 1, 33.333336f}, {4, 2, 50.0f}, {10, 10, 100.0f}, {10, 12, 100.0f},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scan_progress_percent(c.total, c.scanned), c.percent) << c.total << "/" << c.scanned;
}

TEST(ScanProgress, EstimatesExtrapolateWholeSecondsAndTruncate) {
  struct Case {
    float progress;
    std::chrono::nanoseconds since_start;
    std::optional<std::string> text;
  } cases[] = {
      {0.0f, seconds(10), std::nullopt},
      {1.0f, seconds(10), std::nullopt},  // 1 is excluded
      {1.5f, seconds(30), "32 min 50 sec"},
      {50.0f, seconds(40), "40 seconds"},
      {50.0f, seconds(90), "1 min 30 sec"},
      {33.333336f, seconds(20), "39 seconds"},  // just under 40
      {50.0f, milliseconds(300), "1 seconds"},  // within the first second elapsed counts as 1
      {50.0f, seconds(-5), "1 seconds"},        // a clock that went back
      {50.0f, milliseconds(59'900), "59 seconds"},
      {50.0f, seconds(60), "1 min 0 sec"},
      {100.0f, seconds(10), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(estimate_time_remaining(c.progress, c.since_start), c.text)
        << c.progress << "% after " << c.since_start.count() << " ns";
}

}  // namespace
}  // namespace hx::scanner
