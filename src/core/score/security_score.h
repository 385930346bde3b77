#pragma once
// The protection rating: category points from the module switches and the machine's uptime,
// the score and grade, suggested improvements, the module list and the benchmark comparison.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/state/app_settings.h"
#include "ipc/schema.h"

namespace hx::core {

struct ScoreBreakdown {
  std::uint8_t firewall = 0;
  std::uint8_t antivirus = 0;
  std::uint8_t encryption = 0;
  std::uint8_t updates = 0;
  std::uint8_t vulnerabilities = 0;
};
HX_RECORD(ScoreBreakdown, firewall, antivirus, encryption, updates, vulnerabilities);

struct Improvement {
  std::string id;
  std::string title;
  std::string description;
  std::int8_t points = 0;
  std::string category;
  std::string action;
  std::string difficulty;
};
HX_RECORD(Improvement, id, title, description, points, category, action, difficulty);

struct SecurityScore {
  std::uint8_t score = 0;
  std::string grade;
  ScoreBreakdown breakdown;
  std::vector<Improvement> improvements;
};
HX_RECORD(SecurityScore, score, grade, breakdown, improvements);

HX_ENUM(ModuleState, (Active, "active"), (Inactive, "inactive"), (Warning, "warning"),
        (Error, "error"), (Scanning, "scanning"));

struct ModuleStatus {
  std::string name;
  ModuleState status = ModuleState::Inactive;
  bool enabled = false;
  std::string description;
  std::optional<std::string> last_activity;
};
HX_RECORD(ModuleStatus, name, status, enabled, description, last_activity);

// Where a category stands against the reference average (at or over it is "above").
HX_ENUM(BenchmarkStanding, (Above, "above"), (Below, "below"));

struct BenchmarkCategory {
  std::string name;
  std::uint8_t your_value = 0;
  std::uint8_t average_value = 0;
  BenchmarkStanding status = BenchmarkStanding::Below;
};
HX_RECORD(BenchmarkCategory, name, your_value, average_value, status);

struct BenchmarkComparison {
  std::uint8_t your_score = 0;
  std::uint8_t average_score = 0;
  std::uint8_t top_10_percent = 0;
  std::uint8_t percentile = 0;
  std::vector<BenchmarkCategory> categories;
  std::uint32_t sample_size = 0;
};
HX_RECORD(BenchmarkComparison, your_score, average_score, top_10_percent, percentile, categories,
          sample_size);

// Whole seconds since the machine started, from the platform clock: now minus the boot time
// worked out from the clock's uptime, neither below zero.
std::uint64_t system_uptime_seconds();

std::string grade_for_sum(unsigned sum);
std::uint8_t percentile_for_score(std::uint8_t score);

SecurityScore compute_security_score(const ModulesEnabled& modules, std::uint64_t uptime_seconds);
std::vector<ModuleStatus> module_statuses(const ModulesEnabled& modules);
BenchmarkComparison compare_with_benchmark(const SecurityScore& score);

// The same, from the current AppState switches (read under its shared lock) and the clock.
SecurityScore current_security_score();
std::vector<ModuleStatus> current_module_statuses();
BenchmarkComparison current_benchmark_comparison();

}  // namespace hx::core
