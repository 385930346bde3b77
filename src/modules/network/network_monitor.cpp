/*
 * Runs netstat and PowerShell in a repeating background cycle, keeps two counts taken from their
 * output and passes new remote addresses to the host name resolver. Control enters through
 * ensure_network_monitor_started, which starts one periodic task; that task calls
 * run_monitor_cycle, which hands the tools' text to the counting and resolving functions. The
 * counts, the pause and the started flag share one guarded state, and it is not held while a tool
 * or a lookup runs. Readers see 0 until the step behind a count has finished once.
 */
#include "modules/network/network_monitor.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/state/guarded.h"
#include "core/text/netstat_text.h"
#include "core/text/tool_text.h"
#include "core/text/unicode_text.h"
#include "ipc/periodic_task.h"
#include "modules/network/hostname_cache.h"
#include "modules/network/hostname_resolution.h"
#include "platform/tool_runner.h"

namespace hx::network {
namespace {

constexpr std::size_t kHeadingLines = 4;
constexpr std::array<std::string_view, 4> kNeverLookedUp = {"*", "::", "0.0.0.0", "127.0.0.1"};

struct MonitorState {
  bool started = false;
  std::uint32_t suspicious = 0;
  std::uint32_t blocked = 0;
  std::chrono::milliseconds period{60'000};
};

core::Guarded<MonitorState>& state() {
  // Allocated once and never deleted, so a cycle still running at process exit does not find the
  // state destroyed under it.
  static auto* store = new core::Guarded<MonitorState>;
  return *store;
}

// The text a tool printed, or none when it could not be run.
std::optional<std::string> tool_output(std::string program, std::vector<std::string> args) {
  auto result = platform::tool_runner().run({std::move(program), std::move(args)});
  if (!result) return std::nullopt;
  return core::lossy_utf8(result->stdout_text);
}

// The rows are views, not copies, so the text passed in must outlive them.
std::vector<std::string_view> table_rows(std::string_view output) {
  auto lines = core::text_lines(output, core::kToolOutputLinesNoFinalEmpty);
  // The cut is clamped to the lines there are: an output of two lines loses both and gives no
  // rows, where a fixed cut of four would run past the end.
  lines.erase(lines.begin(), lines.begin() + std::min(kHeadingLines, lines.size()));
  return lines;
}

void print_line(std::ostream& stream, const std::string& line) {
  // The line feed is joined on first, so text and line end reach the stream in one insertion and
  // another thread cannot write between them.
  stream << line + "\n" << std::flush;
}

// A cycle runs on the blocking pool, since it waits on tools and lookups; the first comes at
// once, each next one a period after the last has ended.
ipc::PeriodicTask& monitor_task() {
  static auto* task = new ipc::PeriodicTask(
      {.run =
           [] {
             run_monitor_cycle(hostname_lookup_pool());
             return true;
           },
       .interval = [] { return state().read([](const MonitorState& s) { return s.period; }); },
       .report =
           [](std::string_view what) {
             print_line(std::cerr, "Error in network monitor: " + std::string(what));
           }});
  return *task;
}

void launch_monitor_task() {
  monitor_task().start();
}

}  // namespace

void ensure_network_monitor_started() {
  ensure_network_monitor_started(launch_monitor_task);
}

void ensure_network_monitor_started(const std::function<void()>& launch) {
  // The launch runs after the lock, since the task it starts reads the state.
  if (state().with([](MonitorState& s) { return std::exchange(s.started, true); })) return;
  const auto not_started = [] { state().with([](MonitorState& s) { s.started = false; }); };
  // A failed launch is logged to stderr and goes no further, so the caller returns normally either
  // way. A concurrent call that found the flag set has already returned, perhaps before this
  // launch is done.
  try {
    launch();
  } catch (const std::exception& e) {
    not_started();
    print_line(std::cerr, std::string("Failed to start the network monitor: ") + e.what());
  } catch (...) {
    not_started();
    print_line(std::cerr, "Failed to start the network monitor: unknown error");
  }
}

std::uint32_t suspicious_connection_count() {
  return state().read([](const MonitorState& s) { return s.suspicious; });
}

std::uint32_t blocked_connection_count() {
  return state().read([](const MonitorState& s) { return s.blocked; });
}

void set_network_monitor_period(std::chrono::milliseconds period) {
  state().with([period](MonitorState& s) { s.period = period; });
}

std::size_t network_monitor_tasks_alive() {
  return monitor_task().alive() ? 1 : 0;
}

std::uint32_t count_suspicious_connections(std::string_view netstat_output) {
  std::uint32_t count = 0;
  for (auto line : table_rows(netstat_output)) {
    auto fields = core::blank_separated_words(line);
    if (fields.size() < 3 || !core::protocol_of(fields[0])) continue;
    auto foreign = fields[2];
    // The port follows the last colon, which also holds for IPv6: "[::1]:4444" leaves "4444". A
    // foreign address of "*:*" leaves "*", which is no number, so that row is not counted.
    if (auto colon = foreign.rfind(':'); colon != std::string_view::npos)
      foreign.remove_prefix(colon + 1);
    auto port = core::plain_decimal<std::uint16_t>(foreign);
    // Rows are counted, not distinct ports or hosts: two connections to port 4444 add 2, whatever
    // their state.
    if (port && std::ranges::find(kSuspiciousPorts, *port) != kSuspiciousPorts.end()) ++count;
  }
  return count;
}

std::uint32_t read_blocked_count(std::string_view powershell_output) {
  return core::plain_decimal<std::uint32_t>(core::trim_ascii(powershell_output)).value_or(0);
}

std::size_t resolve_new_hostnames(std::string_view netstat_output, ReverseLookupPool& pool) {
  std::size_t lookups = 0;
  for (auto line : table_rows(netstat_output)) {
    // Skipped rows do not use up the limit. Once it is reached the rest of the table is left, and
    // a later cycle can take up addresses still uncached.
    if (lookups == kLookupsPerCycle) break;
    auto fields = core::blank_separated_words(line);
    if (fields.size() < 3) continue;
    auto foreign = core::parse_address_port(fields[2]);
    if (!foreign || std::ranges::find(kNeverLookedUp, foreign->address) != kNeverLookedUp.end() ||
        hostname_cached(foreign->address))
      continue;
    (void)resolve_hostname(foreign->address, pool);  // only to fill the cache
    ++lookups;
  }
  return lookups;
}

void run_monitor_cycle(ReverseLookupPool& pool) {
  auto ports = tool_output("netstat", {"-an"});
  const std::uint32_t suspicious = ports ? count_suspicious_connections(*ports) : 0;
  // Stored before PowerShell runs, so a slow event query does not hold this count back. When
  // netstat could not be run, 0 replaces the previous count.
  state().with([suspicious](MonitorState& s) { s.suspicious = suspicious; });
  auto events =
      tool_output("powershell", {"-NoProfile", "-Command", std::string(kBlockedConnectionsScript)});
  const std::uint32_t blocked = events ? read_blocked_count(*events) : 0;
  state().with([blocked](MonitorState& s) { s.blocked = blocked; });
  // The table is fetched again, so the addresses are those present after PowerShell has ended, not
  // those of the text counted above.
  if (auto addresses = tool_output("netstat", {"-an"})) resolve_new_hostnames(*addresses, pool);
}

// Stops the task, waits until it has gone and puts everything back as in a new process. Tests
// only: declared in tests/support/process_resets.h.
void reset_network_monitor() {
  monitor_task().stop();
  // The cycle under way, if any, finishes first (a lookup waits at most its deadline).
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (monitor_task().alive() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The state is reset last, since a cycle still under way would write its counts into the fresh
  // state. The wait is bounded, so after 30 seconds the reset goes ahead regardless.
  state().reset();
}

}  // namespace hx::network
