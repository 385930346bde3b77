/*
 * Builds one set of traffic figures per call from a netstat run, the interfaces' byte counters and
 * the monitor's latest counts. Rates need two measurements, so each successful call leaves its
 * totals, rates and time in a guarded sample for the next. The sample is shared by the whole
 * process: a call's rates cover the time since the last call by anyone, not by the same caller.
 */
#include "modules/network/network_stats.h"

#include <limits>

#include "core/state/guarded.h"
#include "core/text/netstat_text.h"
#include "core/text/tool_text.h"
#include "core/text/unicode_text.h"
#include "modules/network/network_monitor.h"
#include "platform/clock.h"
#include "platform/system_info.h"
#include "platform/tool_runner.h"
#include "platform/value_source.h"

namespace hx::network {
namespace {

core::Guarded<RateSample>& stats_sample() {
  static auto* store = new core::Guarded<RateSample>;
  return *store;
}

// `seconds` must be above zero, which advance_rates checks first. Going from 1,000 to 4,000 bytes
// in 2 seconds gives 1,500.
std::uint64_t per_second(std::uint64_t now, std::uint64_t before, double seconds) {
  if (now < before) return 0;  // an adapter went away
  const double rate = static_cast<double>(now - before) / seconds;
  constexpr double kBeyond = 18446744073709551616.0;  // 2^64
  // Converting a double of 2^64 or more to a 64-bit integer is undefined, so such a rate becomes
  // the largest value instead.
  if (rate >= kBeyond) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(rate);
}

Traffic interface_totals() {
  Traffic totals;
  for (const auto& interface : platform::system_info_reader().interfaces()) {
    totals.sent += interface.bytes_sent;
    totals.received += interface.bytes_received;
  }
  return totals;
}

Traffic measure_rates(Traffic totals) {
  // The clock is read while the sample is held, so concurrent callers take their instants in the
  // same order as they update it.
  return stats_sample().with([totals](RateSample& sample) {
    return advance_rates(sample, totals, platform::clock().uptime());
  });
}

}  // namespace

ConnectionCounts count_connections(std::string_view netstat_output) {
  ConnectionCounts counts;
  for (auto line : core::text_lines(netstat_output, core::kToolOutputLinesNoFinalEmpty)) {
    // netstat indents its rows, so the blanks must go before the prefix is tested.
    line = core::trim_ascii(line);
    const bool udp = line.starts_with("UDP");
    if (!udp && !line.starts_with("TCP")) continue;
    ++counts.total;
    if (udp || line.find("ESTABLISHED") != std::string_view::npos) ++counts.active;
  }
  return counts;
}

Traffic advance_rates(RateSample& sample, Traffic totals, std::chrono::milliseconds now) {
  Traffic rates;
  if (sample.last_time) {
    // An instant earlier than the last one counts as no time passed, so the elapsed time is never
    // negative and the division below never sees zero.
    const auto elapsed =
        now > *sample.last_time ? now - *sample.last_time : std::chrono::milliseconds(0);
    if (elapsed.count() > 0) {
      const double seconds = std::chrono::duration<double>(elapsed).count();
      rates = {per_second(totals.sent, sample.last_totals.sent, seconds),
               per_second(totals.received, sample.last_totals.received, seconds)};
    } else {
      rates = sample.last_rates;
    }
  }
  sample = {totals, rates, now};
  return rates;
}

std::expected<NetworkStats, std::string> get_network_stats_blocking() {
  ensure_network_monitor_started();
  auto netstat = platform::tool_runner().run({"netstat", {"-an"}});
  if (!netstat) return std::unexpected("Failed to run netstat: " + netstat.error().message);
  const auto counts = count_connections(core::lossy_utf8(netstat->stdout_text));
  const auto totals = interface_totals();
  const auto rates = measure_rates(totals);
  return NetworkStats{
      counts.total,
      counts.active,
      totals.sent,
      totals.received,
      rates.sent,
      rates.received,
      blocked_connection_count(),
      suspicious_connection_count(),
      platform::tool_source("powershell") == platform::ValueSource::EmulatedWindowsHost};
}

// No sample yet, as in a new process. Tests only: declared in tests/support/process_resets.h.
void reset_network_stats_sample() {
  stats_sample().reset();
}

}  // namespace hx::network
