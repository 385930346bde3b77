#pragma once
// The shared four-step severity of activity entries, alerts and findings.

#include <array>
#include <string_view>
#include <utility>

#include "ipc/schema.h"

namespace hx::core {

enum class ThreatSeverity { Low, Medium, High, Critical };

}  // namespace hx::core

template <>
struct hx::ipc::EnumSchema<hx::core::ThreatSeverity> {
  using E = hx::core::ThreatSeverity;
  static constexpr std::string_view name = "ThreatSeverity";
  static constexpr std::array variants{std::pair{E::Low, std::string_view("low")},
                                       std::pair{E::Medium, std::string_view("medium")},
                                       std::pair{E::High, std::string_view("high")},
                                       std::pair{E::Critical, std::string_view("critical")}};
};
