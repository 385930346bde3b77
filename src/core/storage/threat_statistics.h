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
HX_RECORD(ThreatCounts, total_threats, threats_today, threats_this_week, unresolved_threats,
          by_severity);

// Without a database: all zero. The first failing query is the error; no partial counts.
[[nodiscard]] std::expected<ThreatCounts, std::string> get_threat_statistics();

}  // namespace hx::core
