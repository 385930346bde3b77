#pragma once
// The traffic figures of the network page: endpoints counted from `netstat -an`, byte totals
// over the interfaces, rates since the previous call, and the network monitor's two counts.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "modules/network/connection_records.h"

namespace hx::network {

struct ConnectionCounts {
  std::uint32_t total = 0;   // rows that begin with "TCP" or "UDP"
  std::uint32_t active = 0;  // of those, the established ones and every UDP row
};
ConnectionCounts count_connections(std::string_view netstat_output);

struct Traffic {
  std::uint64_t sent = 0;
  std::uint64_t received = 0;
};

// NetworkStatsSample: what the previous call measured, for the next one's rates.
struct RateSample {
  Traffic last_totals;
  Traffic last_rates;
  std::optional<std::chrono::milliseconds> last_time;  // a monotonic instant
};

// The rates from `sample` to `totals` at `now`, bytes per second, truncated; 0 at the first call
// and for a counter that fell; the previous rates when no time has passed. The sample moves on.
Traffic advance_rates(RateSample& sample, Traffic totals, std::chrono::milliseconds now);

// Starts the network monitor (once per process), runs netstat and reads the interfaces. Fails
// with "Failed to run netstat: " and the system's error when netstat cannot be started, leaving
// the rate sample as it was; the monitor is started all the same. Blocks while netstat runs.
[[nodiscard]] std::expected<NetworkStats, std::string> get_network_stats_blocking();

}  // namespace hx::network
