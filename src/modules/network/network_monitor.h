#pragma once
// The network monitor: one background task per process, started by the first get_network_stats
// and never stopped. Each cycle counts the connections to well-known backdoor ports, counts the
// connections the Windows Filtering Platform blocked (Security log event 5157), and resolves the
// host names of up to ten new remote addresses into HostnameCache; then it waits one period.
//
// Its two counts are lock-free: the monitor stores each whole, readers load each whole, with no
// order between the two.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "modules/network/reverse_lookup_pool.h"

namespace hx::network {

inline constexpr std::array<std::uint16_t, 10> kSuspiciousPorts = {4444,  5555, 6666, 31337, 12345,
                                                                   27374, 1234, 6667, 6668,  6669};
inline constexpr std::size_t kLookupsPerCycle = 10;
inline constexpr std::string_view kBlockedConnectionsScript =
    "(Get-WinEvent -FilterHashtable @{LogName='Security';Id=5157} -MaxEvents 100 "
    "-ErrorAction SilentlyContinue | Measure-Object).Count";

// Starts the monitor if no call has started it yet. The flag is taken before the start, so of
// many concurrent first calls one starts it; a start that fails gives the flag back, and the
// next call tries again.
void ensure_network_monitor_started();
// The same with the start itself given: `launch` runs for the one call that starts.
void ensure_network_monitor_started(const std::function<void()>& launch);

std::uint32_t suspicious_connection_count();
std::uint32_t blocked_connection_count();

// The pause between two cycles: 60 seconds unless changed (tests shorten it).
void set_network_monitor_period(std::chrono::milliseconds period);
// Monitor tasks that exist now: 0 before the first start, then 1.
std::size_t network_monitor_tasks_alive();

// One cycle's steps, each on the output of the tool it runs.

// Rows after the table's four heading lines whose foreign address has a suspicious port.
std::uint32_t count_suspicious_connections(std::string_view netstat_output);
// The one number PowerShell printed; 0 for anything else.
std::uint32_t read_blocked_count(std::string_view powershell_output);
// Resolves the foreign addresses not yet in the cache, up to kLookupsPerCycle of them (the
// loopback "::1" counts without a lookup), skipping "*", "::", "0.0.0.0" and "127.0.0.1".
// Answers how many it counted.
std::size_t resolve_new_hostnames(std::string_view netstat_output, ReverseLookupPool& pool);
// A whole cycle: netstat, powershell, netstat again, as the monitor runs it.
void run_monitor_cycle(ReverseLookupPool& pool);

}  // namespace hx::network
