/*
 * Rates processes by fixed thresholds, keeping no state of its own. Each process not skipped by
 * name is first reduced to a few figures, from which both the score and the anomalies are worked
 * out. The risk level then follows from the score alone, and the recommendations from the
 * anomalies' type texts.
 */
#include "modules/scanner/process_behavior.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "modules/scanner/memory_forensics.h"
#include "modules/scanner/process_text.h"
#include "modules/scanner/scanner_system.h"

namespace hx::scanner {
namespace {

constexpr double kBytesPerMebibyte = 1'048'576;

struct Figures {
  double cpu = 0;  // percent
  double memory_mb = 0;
  bool from_temp_folder = false;
  bool notepad = false;
};

Figures figures_of(const platform::ProcessInfo& process) {
  Figures figures;
  figures.cpu = process.cpu_usage;
  figures.memory_mb = static_cast<double>(process.memory_bytes) / kBytesPerMebibyte;
  // A process without a path counts as not started from there. The separators on both sides make a
  // marker match a whole folder name: "c:\temporary\a.exe" does not hold "\temp\".
  figures.from_temp_folder =
      process.exe_path && path_has_marker(lower_text(*process.exe_path), {"\\temp\\", "\\tmp\\"});
  figures.notepad = lower_text(process.name).find("notepad") != std::string::npos;
  return figures;
}

// CPU and memory each add only their highest matching step, so the sum is at most 30 + 25 + 15 =
// 70. With 85% CPU, 600 MB and a temporary folder it is 30 + 10 + 15 = 55.
double score_of(const Figures& f) {
  double score = 0;
  if (f.cpu > 80)
    score += 30;
  else if (f.cpu > 50)
    score += 15;
  if (f.memory_mb > 1000)
    score += 25;
  else if (f.memory_mb > 500)
    score += 10;
  if (f.from_temp_folder) score += 15;
  return std::min(score, 100.0);
}

BehaviorAnomaly anomaly(std::string type, std::string description, double confidence,
                        platform::SystemTime now) {
  return {std::move(type), core::ThreatSeverity::Medium, std::move(description), confidence, now};
}

// The CPU and memory limits are strict and equal the top steps of score_of: exactly 80% CPU scores
// 15 and gives no "High CPU Usage".
std::vector<BehaviorAnomaly> anomalies_of(const Figures& f, platform::SystemTime now) {
  std::vector<BehaviorAnomaly> found;
  if (f.cpu > 80)
    found.push_back(anomaly(
        "High CPU Usage", fmt::format("Process using {:.1f}% CPU, which is unusually high", f.cpu),
        0.85, now));
  if (f.memory_mb > 1000)
    found.push_back(
        anomaly("High Memory Usage",
                fmt::format("Process using {:.1f} MB memory, which is unusually high", f.memory_mb),
                0.75, now));
  if (f.notepad && f.cpu > 5)
    found.push_back(anomaly(
        "Suspicious Process Behavior",
        fmt::format("Notepad.exe showing unusual CPU activity ({:.1f}%), possible code injection",
                    f.cpu),
        0.7, now));
  return found;
}

// Lower bounds are inclusive: 55 gives "MEDIUM RISK", and "HIGH RISK" takes all three scoring
// rules at their top step.
std::string risk_level_of(double score) {
  if (score >= 70) return "HIGH RISK";
  if (score >= 40) return "MEDIUM RISK";
  if (score >= 20) return "LOW RISK";
  return "SAFE";
}

std::vector<std::string> recommendations_for(const std::vector<BehaviorAnomaly>& anomalies) {
  std::vector<std::string> advice;
  for (const auto& found : anomalies) {
    // Matched by text: these strings must stay equal to the types set in anomalies_of, or the
    // advice is silently lost.
    if (found.anomaly_type == "High CPU Usage") {
      advice.push_back("Monitor CPU usage closely");
      advice.push_back("Consider terminating suspicious processes");
    } else if (found.anomaly_type == "High Memory Usage") {
      advice.push_back("Check for memory leaks");
      advice.push_back("Consider restarting the application");
    }
  }
  if (advice.empty()) advice.push_back("No specific recommendations - system appears normal");
  return advice;
}

bool skipped_by_behavior_analysis(const std::string& lower_name) {
  return lower_name.find("system") != std::string::npos ||
         lower_name.find("svchost") != std::string::npos;
}

}  // namespace

ProcessBehavior rate_process(const platform::ProcessInfo& process, platform::SystemTime now) {
  const auto figures = figures_of(process);
  const double score = score_of(figures);
  auto anomalies = anomalies_of(figures, now);
  auto recommendations = recommendations_for(anomalies);
  return {process.pid,          process.name,         score,
          std::move(anomalies), risk_level_of(score), std::move(recommendations)};
}

std::vector<ProcessBehavior> rate_processes(const std::vector<platform::ProcessInfo>& processes,
                                            platform::SystemTime now) {
  std::vector<ProcessBehavior> rated;
  for (const auto& process : processes) {
    // Counts rated processes only, so skipped ones do not use up the limit.
    if (rated.size() == kMostProcessesExamined) break;
    if (skipped_by_behavior_analysis(lower_text(process.name))) continue;
    rated.push_back(rate_process(process, now));
  }
  return rated;
}

std::vector<ProcessBehavior> analyze_process_behavior() {
  // One clock reading serves the whole run, so its anomalies all bear the same time.
  return with_scanner_processes(
      [](const auto& processes) { return rate_processes(processes, platform::clock().now()); });
}

}  // namespace hx::scanner
