/*
 * Runs the analyses that a scan type selects and rates them with one score and a risk label. The
 * type becomes a set of flags, each selected analysis puts its result in the answer, and pointers
 * to those results then feed the scoring. The basic part starts no scan: it reports the last
 * stored file scan. An analysis that examined nothing is left out of the mean rather than counted
 * as good or bad.
 */
#include "modules/scanner/advanced_scan.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "ipc/encode.h"
#include "modules/scanner/memory_forensics.h"
#include "modules/scanner/process_behavior.h"
#include "modules/scanner/scan_state.h"
#include "modules/scanner/yara_file_scan.h"

namespace hx::scanner {
namespace {

struct Plan {
  bool basic = false;
  bool memory = false;
  bool behavior = false;
  bool yara = false;
};

// The initialisers are positional, in the order basic, memory, behavior, yara; reordering the
// fields of Plan would silently change what each type runs.
std::optional<Plan> plan_of(std::string_view scan_type) {
  if (scan_type == "basic") return Plan{true, false, false, false};
  if (scan_type == "memory") return Plan{false, true, false, false};
  if (scan_type == "behavioral") return Plan{false, false, true, false};
  if (scan_type == "yara") return Plan{false, false, false, true};
  if (scan_type == "comprehensive") return Plan{true, true, true, true};
  return std::nullopt;
}

struct BasicPart {
  ipc::Json results;
  std::optional<bool> found_threats;  // none before any file scan: nothing was examined
};

// The last file scan's results, or before any scan an empty session whose texts are empty.
BasicPart basic_part() {
  if (auto session = get_scan_results_store("last"))
    return {ipc::encode(*session), !session->threats.empty()};
  ipc::Json empty = ipc::encode(ScanSession{});
  empty["status"] = "";
  return {std::move(empty), std::nullopt};
}

// The count must not be zero, which both callers check first. The mean is rounded down: 85, 85 and
// 40 give 210 / 3 = 70.
std::uint32_t per_process_mean(std::uint32_t sum, std::size_t count) {
  return sum / static_cast<std::uint32_t>(count);
}

// A score of 30.5 gives 69, and 100 or more gives 0. A negative score gives over 100, which the
// final cap deals with.
std::uint32_t behavior_share(double score) {
  const double share = 100.0 - score;
  if (!(share > 0)) return 0;  // also NaN
  // Converting a double beyond the target's range is undefined, so such values stop at the
  // maximum.
  if (share >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(share);
}

}  // namespace

std::optional<std::uint8_t> comprehensive_score(const AnalysisShares& shares) {
  std::uint32_t total = 0;
  std::uint32_t count = 0;
  if (shares.basic_found_threats) {
    total += *shares.basic_found_threats ? 60 : 90;
    ++count;
  }
  if (shares.memory && !shares.memory->empty()) {
    std::uint32_t sum = 0;
    for (const auto& process : *shares.memory) sum += process.detected_signatures.empty() ? 85 : 40;
    total += per_process_mean(sum, shares.memory->size());
    ++count;
  }
  if (shares.behavior && !shares.behavior->empty()) {
    std::uint32_t sum = 0;
    for (const auto& process : *shares.behavior) sum += behavior_share(process.behavior_score);
    total += per_process_mean(sum, shares.behavior->size());
    ++count;
  }
  // Unlike the lists above, an empty one counts here: files were examined and nothing matched,
  // which earns 95.
  if (shares.yara) {
    total += shares.yara->empty() ? 95 : 70;
    ++count;
  }
  if (count == 0) return std::nullopt;
  // Shares of 90, 70 and 95 give 255 / 3 = 85. The cap comes before the cast, so a large mean
  // cannot wrap in eight bits.
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(total / count, 100));
}

// Tested from the highest limit down, so each line needs only its lower bound: 89 is "LOW RISK".
std::string risk_assessment(std::uint8_t score) {
  if (score >= 90) return "VERY LOW RISK";
  if (score >= 80) return "LOW RISK";
  if (score >= 70) return "MODERATE RISK";
  if (score >= 60) return "HIGH RISK";
  return "CRITICAL RISK";
}

std::expected<AdvancedScanResult, std::string> perform_advanced_scan(
    std::string scan_type, std::optional<std::vector<std::string>> target_paths) {
  const auto plan = plan_of(scan_type);
  if (!plan) return std::unexpected(fmt::format("Unknown scan type: {}", scan_type));
  AdvancedScanResult result;
  AnalysisShares shares;
  if (plan->basic) {
    auto basic = basic_part();
    result.basic_results = std::move(basic.results);
    shares.basic_found_threats = basic.found_threats;
  }
  if (plan->memory) result.memory_results = scan_process_memory();
  if (plan->behavior) result.behavioral_results = analyze_process_behavior();
  // Worked out before the paths are moved into the YARA scan, after which their emptiness no
  // longer tells anything.
  const bool yara_examines = plan->yara && target_paths && !target_paths->empty();
  if (plan->yara && target_paths) {
    auto matches = scan_files_with_yara(std::move(*target_paths));
    // A YARA failure fails the whole call, and the results already gathered are dropped.
    if (!matches) return std::unexpected(std::move(matches.error()));
    result.yara_results = std::move(*matches);
  }
  // The shares point into result, so its lists must be in place before this and stay unchanged
  // until the score is computed.
  if (result.memory_results) shares.memory = &*result.memory_results;
  if (result.behavioral_results) shares.behavior = &*result.behavioral_results;
  // An empty path list still yields yara_results but gives no share. When the flag is true the
  // branch above has set the results, so the dereference holds.
  if (yara_examines) shares.yara = &*result.yara_results;
  result.comprehensive_score = comprehensive_score(shares);
  result.overall_risk_assessment = result.comprehensive_score
                                       ? risk_assessment(*result.comprehensive_score)
                                       : std::string(kNothingScanned);
  return result;
}

}  // namespace hx::scanner
