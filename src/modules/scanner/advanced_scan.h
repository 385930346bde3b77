#pragma once
// The advanced scan: a chosen combination of the last file scan's result, memory forensics,
// behaviour analysis and the YARA file scan, run one after another, rated by one score.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/scanner/scanner_records.h"

namespace hx::scanner {

// The label of a scan that examined nothing, and so has no score.
inline constexpr std::string_view kNothingScanned = "Nothing scanned";

// The score's share of each analysis that ran; none for one that did not. Basic is given only
// when a file scan has run, YARA only when it was given files.
struct AnalysisShares {
  std::optional<bool> basic_found_threats;
  const std::vector<MemoryScanResult>* memory = nullptr;
  const std::vector<ProcessBehavior>* behavior = nullptr;
  const std::vector<YaraMatch>* yara = nullptr;
};

// The mean of the shares that examined something (basic 90 or 60; memory 85 or 40 per process;
// behaviour 100 less the score per process; YARA 95 or 70), rounded down; none when nothing was
// examined (a memory or behaviour list without processes examined nothing).
std::optional<std::uint8_t> comprehensive_score(const AnalysisShares& shares);
// "VERY LOW RISK" from 90, "LOW RISK" from 80, "MODERATE RISK" from 70, "HIGH RISK" from 60,
// "CRITICAL RISK" below.
std::string risk_assessment(std::uint8_t score);

// Runs the analyses of `scan_type` ("basic", "memory", "behavioral", "yara", "comprehensive",
// exactly); YARA only when target paths are given (an empty list counts as given). Without a
// score its label is kNothingScanned. Fails with
// "Unknown scan type: {scan_type}" or the YARA file scan's failure.
[[nodiscard]] std::expected<AdvancedScanResult, std::string> perform_advanced_scan(
    std::string scan_type, std::optional<std::vector<std::string>> target_paths);

}  // namespace hx::scanner
