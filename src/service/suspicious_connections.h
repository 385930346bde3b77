#pragma once
// Connections to remote ports that backdoors and remote-access tools are known to use, and the
// threat rows that record them.

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace hx::service {

// What the service needs to know of an open connection.
struct ObservedConnection {
  std::string remote_address;
  std::uint16_t remote_port = 0;
  std::string process_name;
  std::string local_address;
  std::uint16_t local_port = 0;
  std::uint32_t process_id = 0;
};

inline constexpr std::array<std::uint16_t, 5> kSuspiciousRemotePorts = {4444, 5555, 6666, 31337,
                                                                        12345};

// The connections whose remote port is suspicious, in list order; the local port is not looked
// at.
std::vector<ObservedConnection> suspicious_connections(
    const std::vector<ObservedConnection>& connections);

// The suspicious connections open at the last listing, so that one that stays open is recorded
// once, and again only after it has closed and reappeared. A connection is its two ends and its
// process; it holds no more than one listing's connections.
class OpenConnections {
 public:
  // Those of `selected` that were not open at the last listing, each once, in list order;
  // `selected` is what is open from now on.
  std::vector<ObservedConnection> newly_opened(const std::vector<ObservedConnection>& selected);

 private:
  using Key = std::tuple<std::string, std::uint16_t, std::string, std::uint16_t, std::uint32_t>;
  std::set<Key> open_;
};

// "Suspicious connection to <address>:<port>".
std::string threat_name(const ObservedConnection& connection);

// One row of `threats`, severity "high", status "detected", detected now. A missing database or
// a failed insert is passed over in silence.
void record_suspicious_connection(const ObservedConnection& connection);

}  // namespace hx::service
