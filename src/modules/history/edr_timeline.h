#pragma once
// The EDR timeline: a snapshot of the processes that matter and of every network connection,
// each scored for risk, the connections linked to the events of the processes that own them.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modules/history/history_records.h"

namespace hx::history {

// One row of `tasklist /v /fo csv`.
struct TimelineProcess {
  std::string name;
  std::string session;  // "{Session Name} #{Session#}"
  std::string memory;
  std::string status;
  std::uint32_t pid = 0;
};

// One row of `netstat -ano`.
struct TimelineConnection {
  std::string protocol;  // "TCP" or "UDP"
  std::string local_address;
  std::string local_port;
  std::string remote_address;
  std::string remote_port;
  std::string state;
  std::uint32_t pid = 0;
};

// "[::1]:49670" is {"[::1]", "49670"}, "0.0.0.0:135" {"0.0.0.0", "135"}; without a port the
// port is "0".
std::pair<std::string, std::string> split_host_port(std::string_view text);

// Loopback, link-local, the private IPv4 ranges, the unspecified address and "*"; of IPv6 only
// the bracketed forms that start with two colons.
bool is_private_address(std::string_view host);

std::vector<TimelineProcess> parse_tasklist_csv(std::string_view output);
// The rows of `netstat -ano` as the shared reader finds them, their addresses and ports as
// printed: a row is kept even when a field does not read (a port "*", a PID of 0).
std::vector<TimelineConnection> timeline_connections(std::string_view netstat_output);

// The events of one snapshot, all stamped `now`, highest risk first.
std::vector<EdrTimelineEvent> build_edr_timeline(const std::vector<TimelineProcess>& processes,
                                                 const std::vector<TimelineConnection>& connections,
                                                 platform::SystemTime now);

// Runs tasklist and netstat; a tool that cannot run or fails leaves its half empty.
std::vector<EdrTimelineEvent> get_edr_timeline();

}  // namespace hx::history
