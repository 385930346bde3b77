/*
 * Turns the enabled modules and the system's uptime into a security score, a grade, suggested
 * improvements and a benchmark comparison. The current_ functions read the live settings through
 * AppState and pass them to functions that work only on their arguments. Five part scores are
 * added up; the sum gives both the average and the grade, and the comparison reuses the finished
 * score.
 */
#include "core/score/security_score.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "core/state/app_state.h"
#include "platform/clock.h"

namespace hx::core {
namespace {

constexpr std::uint64_t kSecondsPerDay = 86'400;
// This is 1,296,000 seconds. It is separate from the steps in update_points: at 14 days the points
// already drop to 70, but the restart advice waits until day 15.
constexpr std::uint64_t kRestartAdvisedAfter = 15 * kSecondsPerDay;

std::uint8_t points(bool enabled, std::uint8_t on, std::uint8_t off) {
  return enabled ? on : off;
}

// Each limit belongs to the lower step: exactly 7 days gives 85, not 95.
std::uint8_t update_points(std::uint64_t uptime_seconds) {
  if (uptime_seconds < 7 * kSecondsPerDay) return 95;
  if (uptime_seconds < 14 * kSecondsPerDay) return 85;
  if (uptime_seconds < 30 * kSecondsPerDay) return 70;
  return 55;
}

std::int64_t whole_seconds_now() {
  using namespace std::chrono;
  // A clock set before 1970 would give a negative count, so it is held at 0.
  return std::max<std::int64_t>(0,
                                floor<seconds>(platform::clock().now()).time_since_epoch().count());
}

// The action is fixed to "toggle_module", the name of the command that switches a module. The gain
// is a set figure passed in, not one worked out from the points.
Improvement switch_on(std::string id, std::string title, std::string description, std::int8_t gain,
                      std::string category) {
  return {std::move(id), std::move(title),    std::move(description),
          gain,          std::move(category), "toggle_module",
          "easy"};
}

std::vector<Improvement> improvements_for(const ModulesEnabled& modules,
                                          std::uint64_t uptime_seconds) {
  // Items keep this fixed order and are not sorted by gain. The network and agent modules add
  // none, and the last two items are added in every case, so the list is never empty.
  std::vector<Improvement> items;
  if (!modules.firewall)
    items.push_back(switch_on("enable_firewall", "Enable Firewall",
                              "Turn on the firewall module for network protection", 12,
                              "firewall"));
  if (!modules.scanner)
    items.push_back(switch_on("enable_scanner", "Enable Malware Scanner",
                              "Activate real-time malware scanning", 15, "antivirus"));
  if (!modules.encryption)
    items.push_back(switch_on("enable_encryption", "Enable File Encryption",
                              "Protect sensitive files with AES-256 encryption", 8, "encryption"));
  if (!modules.vulnerability)
    items.push_back(switch_on("enable_vuln_scan", "Enable Vulnerability Scanner",
                              "Scan for CVEs and outdated software", 10, "vulnerabilities"));
  // The division drops part days, so 15.9 days of uptime reads as 15 days.
  if (uptime_seconds >= kRestartAdvisedAfter)
    items.push_back({"restart_system", "Restart Your System",
                     fmt::format("System uptime is {} days \u2014 pending updates may need a "
                                 "restart",
                                 uptime_seconds / kSecondsPerDay),
                     8, "updates", "manual", "easy"});
  items.push_back({"review_firewall_rules", "Review Firewall Rules",
                   "Check for overly permissive rules and tighten access", 5, "firewall",
                   "navigate", "medium"});
  items.push_back({"run_full_scan", "Run a Full System Scan",
                   "A comprehensive scan catches threats a quick scan might miss", 7, "antivirus",
                   "navigate", "easy"});
  return items;
}

BenchmarkCategory category(std::string name, std::uint8_t yours, std::uint8_t average) {
  // A tie counts as Above. Encryption switched off still scores 50 against an average of 45, so it
  // stands Above too.
  return {std::move(name), yours, average,
          yours >= average ? BenchmarkStanding::Above : BenchmarkStanding::Below};
}

}  // namespace

std::uint64_t system_uptime_seconds() {
  const std::int64_t since_start = platform::clock().uptime().count() / 1000;
  // The start time is derived from the wall clock, then subtracted from a second reading. A count
  // of 90,500 gives 90 seconds, or 91 if a second passes between the readings. Both results are
  // held at 0 or more, since a negative value would become a huge number in the unsigned cast.
  const std::int64_t boot = std::max<std::int64_t>(0, whole_seconds_now() - since_start);
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, whole_seconds_now() - boot));
}

std::string grade_for_sum(unsigned sum) {
  // The limits are five times 80, 70, 60 and 50, so the grade agrees with the truncated average: a
  // sum of 399 gives a score of 79 and a B, and 400 gives 80 and an A.
  if (sum > 399) return "A";
  if (sum > 349) return "B";
  if (sum > 299) return "C";
  if (sum > 249) return "D";
  return "F";
}

std::uint8_t percentile_for_score(std::uint8_t score) {
  if (score >= 90 && score <= 100) return 95;
  if (score >= 80 && score <= 89) return 82;
  if (score >= 70 && score <= 79) return 65;
  if (score >= 60 && score <= 69) return 45;
  if (score >= 50 && score <= 59) return 28;
  // Scores below 50 land here, as would a value above 100, which no band accepts.
  return 12;
}

SecurityScore compute_security_score(const ModulesEnabled& modules, std::uint64_t uptime_seconds) {
  const ScoreBreakdown breakdown{
      .firewall = points(modules.firewall, 85, 30),
      .antivirus = points(modules.scanner, 90, 40),
      .encryption = points(modules.encryption, 75, 50),
      .updates = update_points(uptime_seconds),
      .vulnerabilities = points(modules.vulnerability, 80, 60),
  };
  // The sum can pass 255, so it is kept as unsigned and narrowed only after the division. With all
  // modules on and uptime under 7 days it is 85 + 90 + 75 + 95 + 80 = 425: score 85, grade A. With
  // all off after 30 days it is 235: score 47, grade F.
  const unsigned sum = unsigned{breakdown.firewall} + breakdown.antivirus + breakdown.encryption +
                       breakdown.updates + breakdown.vulnerabilities;
  return {static_cast<std::uint8_t>(sum / 5), grade_for_sum(sum), breakdown,
          improvements_for(modules, uptime_seconds)};
}

std::vector<ModuleStatus> module_statuses(const ModulesEnabled& modules) {
  auto status = [](std::string name, bool enabled, std::string description,
                   std::optional<std::string> last_activity) {
    // State and flag both come from the same bool, so they cannot disagree. A module that is off
    // still gets its entry.
    return ModuleStatus{std::move(name), enabled ? ModuleState::Active : ModuleState::Inactive,
                        enabled, std::move(description), std::move(last_activity)};
  };
  return {
      status("scanner", modules.scanner, "Real-time malware scanner", "2 minutes ago"),
      status("firewall", modules.firewall, "Advanced firewall manager", "Active now"),
      status("encryption", modules.encryption, "File & folder encryption", "1 hour ago"),
      status("vulnerability", modules.vulnerability, "Vulnerability scanner", "Today, 3:00 PM"),
      status("network", modules.network, "Network monitor", "Active now"),
      status("agent", modules.agent, "AI Security Assistant", std::nullopt),
  };
}

BenchmarkComparison compare_with_benchmark(const SecurityScore& score) {
  const ScoreBreakdown& b = score.breakdown;
  return {
      .your_score = score.score,
      .average_score = 62,
      .top_10_percent = 88,
      .percentile = percentile_for_score(score.score),
      .categories = {category("Firewall", b.firewall, 68), category("Antivirus", b.antivirus, 72),
                     category("Encryption", b.encryption, 45), category("Updates", b.updates, 65),
                     category("Vulnerabilities", b.vulnerabilities, 58)},
      .sample_size = 2847,
  };
}

SecurityScore current_security_score() {
  // The score is computed inside the callback and returned by value, so no reference to the
  // settings outlives the call.
  return AppState::instance().with_settings([](const AppSettings& settings) {
    return compute_security_score(settings.modules_enabled, system_uptime_seconds());
  });
}

std::vector<ModuleStatus> current_module_statuses() {
  return AppState::instance().with_settings(
      [](const AppSettings& settings) { return module_statuses(settings.modules_enabled); });
}

BenchmarkComparison current_benchmark_comparison() {
  // The score is computed afresh, so a module switched since an earlier score request changes the
  // comparison.
  return compare_with_benchmark(current_security_score());
}

}  // namespace hx::core
