/*
 * Runs the service's cycles until the stop flag is set. run_monitoring_loop owns one LoopState and
 * hands it by reference through guarded_cycle and run_cycle to the network check, the scan entry
 * and the heartbeat, which keep their progress in it. The network check comes first, so an
 * exception there skips the other two for that cycle.
 */
#include "service/monitoring_loop.h"

#include <algorithm>
#include <exception>
#include <ostream>
#include <thread>

#include <fmt/format.h>

#include "core/storage/settings_store.h"
#include "service/service_activity.h"

namespace hx::service {
namespace {

// The configuration, the marks and the suspicious connections already recorded: everything the
// loop remembers between cycles.
struct LoopState {
  ServiceConfig config;
  MonotonicTime scan_mark;
  MonotonicTime heartbeat_mark;
  OpenConnections open_connections;
};

// A failed listing says nothing about what closed, so the open connections stay as they were.
void check_network(LoopState& state, const MonitoringSeams& seams) {
  auto listing = seams.connections();
  if (!listing) {
    *seams.errors << "Network monitoring error: " << listing.error() << std::endl;
    return;
  }
  // Called even when nothing suspicious is listed: an empty selection is what makes closed
  // connections forgotten.
  const auto fresh = state.open_connections.newly_opened(suspicious_connections(*listing));
  if (fresh.empty()) return;
  log_service_activity("suspicious_connection",
                       fmt::format("Detected {} suspicious network connections", fresh.size()),
                       "high");
  for (const auto& connection : fresh) record_suspicious_connection(connection);
}

// The difference must exceed the hour: 3600 s writes nothing, 3601 s writes the entry. The mark
// takes the current time, so a late cycle shifts the later ones too.
void mark_auto_scan(LoopState& state, MonotonicTime now) {
  if (now - state.scan_mark <= kAutoScanInterval) return;
  log_service_activity("auto_scan_started", "Starting automated quick scan", "info");
  state.scan_mark = now;
}

void beat(LoopState& state, MonotonicTime now, const std::atomic<bool>& stop,
          const MonitoringSeams& seams) {
  if (now - state.heartbeat_mark <= std::chrono::seconds(state.config.heartbeat_interval_secs))
    return;
  auto url = core::get_setting("msp_server_url");
  if (url && *url) {
    auto sent = seams.send_heartbeat(**url, seams.host_name(), stop);
    if (!sent) *seams.errors << "Heartbeat error: " << sent.error() << std::endl;
  }
  // Reached also when no URL is set or the send failed, so the next try waits a full interval, not
  // one cycle.
  state.heartbeat_mark = now;
}

void run_cycle(LoopState& state, const std::atomic<bool>& stop, const MonitoringSeams& seams) {
  const MonotonicTime now = seams.now();
  if (state.config.network_monitoring) check_network(state, seams);
  if (state.config.auto_scan_enabled) mark_auto_scan(state, now);
  beat(state, now, stop, seams);
}

// A fault in one cycle costs that cycle, not the service.
void guarded_cycle(LoopState& state, const std::atomic<bool>& stop, const MonitoringSeams& seams) {
  try {
    run_cycle(state, stop, seams);
  } catch (const std::exception& error) {
    *seams.errors << "Service error: monitoring cycle failed: " << error.what() << std::endl;
  } catch (...) {
    *seams.errors << "Service error: monitoring cycle failed" << std::endl;
  }
}

}  // namespace

// Capping before the conversion keeps a huge 64-bit value from overflowing the signed seconds. 60
// becomes 10, 5 stays 5 and 0 becomes 1.
std::chrono::seconds monitoring_pause(const ServiceConfig& config) {
  const auto given = std::chrono::seconds(
      std::min<std::uint64_t>(config.monitoring_interval_secs, kLongestPause.count()));
  return std::max(given, kShortestPause);
}

void run_monitoring_loop(const std::atomic<bool>& stop, const MonitoringSeams& seams) {
  LoopState state{load_service_config(), {}, {}, {}};
  const auto pause = monitoring_pause(state.config);
  // Both intervals count from here; zero marks would measure from the clock's epoch and could fire
  // at once.
  state.scan_mark = state.heartbeat_mark = seams.now();
  while (!stop) {
    guarded_cycle(state, stop, seams);
    seams.wait(pause, stop);
  }
}

}  // namespace hx::service
