#pragma once
// The service's monitoring loop: every cycle it looks for connections to suspicious remote
// ports and records each one that was not open at the previous look, once an hour it announces
// the automated quick scan, and when its interval has passed it sends the service heartbeat. It
// ends after the cycle in progress once the stop flag is set.

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/standard_streams.h"
#include "service/service_config.h"
#include "service/suspicious_connections.h"

namespace hx::service {

using MonotonicTime = std::chrono::steady_clock::time_point;
using ConnectionListing = std::expected<std::vector<ObservedConnection>, std::string>;

// What the loop takes from the world, replaceable in tests.
struct MonitoringSeams {
  std::function<MonotonicTime()> now;
  // Rests for `pause`, ending early once `stop` is set.
  std::function<void(std::chrono::seconds pause, const std::atomic<bool>& stop)> wait;
  std::function<ConnectionListing()> connections;
  std::function<std::string()> host_name;
  std::function<std::expected<void, std::string>(
      const std::string& url, const std::string& host_name, const std::atomic<bool>& stop)>
      send_heartbeat;
  std::ostream* errors = &platform::standard_error();
};

// The real clock, a wait that looks at the flag every 100 ms, the real listing and host name,
// and the libcurl heartbeat.
MonitoringSeams real_monitoring_seams();

inline constexpr auto kAutoScanInterval = std::chrono::seconds(3600);
inline constexpr auto kLongestPause = std::chrono::seconds(10);
// An interval of 0 would list the connections without rest.
inline constexpr auto kShortestPause = std::chrono::seconds(1);

// The pause between cycles for a configuration.
std::chrono::seconds monitoring_pause(const ServiceConfig& config);

// Reads the configuration once, then runs cycles until it finds `stop` set (before the first
// cycle and after every one).
void run_monitoring_loop(const std::atomic<bool>& stop, const MonitoringSeams& seams);

}  // namespace hx::service
