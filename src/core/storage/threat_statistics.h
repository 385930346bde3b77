#pragma once
// Counts over the table threats, for the statistics command and the service's heartbeat.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <tuple>

#include "ipc/schema.h"

namespace hx::core {

struct ThreatCounts {
  std::int32_t total_threats = 0;
  std::int32_t threats_today = 0;      // detected on the current UTC date
  std::int32_t threats_this_week = 0;  // detected within the last seven days
  std::int32_t unresolved_threats = 0;
  std::map<std::string, std::int32_t> by_severity;
};

// Without a database: all zero. The first failing query is the error; no partial counts.
std::expected<ThreatCounts, std::string> get_threat_statistics();

}  // namespace hx::core

template <>
struct hx::ipc::RecordSchema<hx::core::ThreatCounts> {
  using R = hx::core::ThreatCounts;
  static constexpr std::string_view name = "ThreatCounts";
  static constexpr auto fields() {
    return std::tuple{
        field("total_threats", &R::total_threats), field("threats_today", &R::threats_today),
        field("threats_this_week", &R::threats_this_week),
        field("unresolved_threats", &R::unresolved_threats), field("by_severity", &R::by_severity)};
  }
};
