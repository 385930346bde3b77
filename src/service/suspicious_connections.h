#pragma once
// Connections to remote ports that backdoors and remote-access tools are known to use, and the
// threat rows that record them.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace hx::service {

// What the service needs to know of an open connection.
struct ObservedConnection {
  std::string remote_address;
  std::uint16_t remote_port = 0;
  std::string process_name;
};

inline constexpr std::array<std::uint16_t, 5> kSuspiciousRemotePorts = {4444, 5555, 6666, 31337,
                                                                        12345};

// The connections whose remote port is suspicious, in list order; the local port is not looked
// at.
std::vector<ObservedConnection> suspicious_connections(
    const std::vector<ObservedConnection>& connections);

// "Suspicious connection to <address>:<port>".
std::string threat_name(const ObservedConnection& connection);

// One row of `threats`, severity "high", status "detected", detected now. A missing database or
// a failed insert is passed over in silence.
void record_suspicious_connection(const ObservedConnection& connection);

}  // namespace hx::service
