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

struct Improvement {
  std::string id;
  std::string title;
  std::string description;
  std::int8_t points = 0;
  std::string category;
  std::string action;
  std::string difficulty;
};

struct SecurityScore {
  std::uint8_t score = 0;
  std::string grade;
  ScoreBreakdown breakdown;
  std::vector<Improvement> improvements;
};

enum class ModuleState { Active, Inactive, Warning, Error, Scanning };

struct ModuleStatus {
  std::string name;
  ModuleState status = ModuleState::Inactive;
  bool enabled = false;
  std::string description;
  std::optional<std::string> last_activity;
};

struct BenchmarkCategory {
  std::string name;
  std::uint8_t your_value = 0;
  std::uint8_t average_value = 0;
  std::string status;  // "above" or "below"
};

struct BenchmarkComparison {
  std::uint8_t your_score = 0;
  std::uint8_t average_score = 0;
  std::uint8_t top_10_percent = 0;
  std::uint8_t percentile = 0;
  std::vector<BenchmarkCategory> categories;
  std::uint32_t sample_size = 0;
};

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

template <>
struct hx::ipc::RecordSchema<hx::core::ScoreBreakdown> {
  using R = hx::core::ScoreBreakdown;
  static constexpr std::string_view name = "ScoreBreakdown";
  static constexpr auto fields() {
    return std::tuple{field("firewall", &R::firewall), field("antivirus", &R::antivirus),
                      field("encryption", &R::encryption), field("updates", &R::updates),
                      field("vulnerabilities", &R::vulnerabilities)};
  }
};

template <>
struct hx::ipc::RecordSchema<hx::core::Improvement> {
  using R = hx::core::Improvement;
  static constexpr std::string_view name = "Improvement";
  static constexpr auto fields() {
    return std::tuple{field("id", &R::id),
                      field("title", &R::title),
                      field("description", &R::description),
                      field("points", &R::points),
                      field("category", &R::category),
                      field("action", &R::action),
                      field("difficulty", &R::difficulty)};
  }
};

template <>
struct hx::ipc::RecordSchema<hx::core::SecurityScore> {
  using R = hx::core::SecurityScore;
  static constexpr std::string_view name = "SecurityScore";
  static constexpr auto fields() {
    return std::tuple{field("score", &R::score), field("grade", &R::grade),
                      field("breakdown", &R::breakdown), field("improvements", &R::improvements)};
  }
};

template <>
struct hx::ipc::EnumSchema<hx::core::ModuleState> {
  using E = hx::core::ModuleState;
  static constexpr std::string_view name = "ModuleState";
  static constexpr std::array variants{std::pair{E::Active, std::string_view("active")},
                                       std::pair{E::Inactive, std::string_view("inactive")},
                                       std::pair{E::Warning, std::string_view("warning")},
                                       std::pair{E::Error, std::string_view("error")},
                                       std::pair{E::Scanning, std::string_view("scanning")}};
};

template <>
struct hx::ipc::RecordSchema<hx::core::ModuleStatus> {
  using R = hx::core::ModuleStatus;
  static constexpr std::string_view name = "ModuleStatus";
  static constexpr auto fields() {
    return std::tuple{field("name", &R::name), field("status", &R::status),
                      field("enabled", &R::enabled), field("description", &R::description),
                      field("last_activity", &R::last_activity)};
  }
};

template <>
struct hx::ipc::RecordSchema<hx::core::BenchmarkCategory> {
  using R = hx::core::BenchmarkCategory;
  static constexpr std::string_view name = "BenchmarkCategory";
  static constexpr auto fields() {
    return std::tuple{field("name", &R::name), field("your_value", &R::your_value),
                      field("average_value", &R::average_value), field("status", &R::status)};
  }
};

template <>
struct hx::ipc::RecordSchema<hx::core::BenchmarkComparison> {
  using R = hx::core::BenchmarkComparison;
  static constexpr std::string_view name = "BenchmarkComparison";
  static constexpr auto fields() {
    return std::tuple{
        field("your_score", &R::your_score),         field("average_score", &R::average_score),
        field("top_10_percent", &R::top_10_percent), field("percentile", &R::percentile),
        field("categories", &R::categories),         field("sample_size", &R::sample_size)};
  }
};
