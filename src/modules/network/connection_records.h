#pragma once
// The connection list and the traffic figures as the commands answer them.

#include <cstdint>
#include <string>

#include "ipc/schema.h"

namespace hx::network {

// One endpoint of the `netstat -ano` table.
struct NetworkConnection {
  std::string id;            // new for every record of every listing
  std::string process_name;  // "PID:" and the id when no running process has it
  std::uint32_t process_id = 0;
  std::string local_address;
  std::uint16_t local_port = 0;
  std::string remote_address;
  std::uint16_t remote_port = 0;
  std::string protocol;                         // "TCP" or "UDP"
  std::string state;                            // as netstat prints it; empty for UDP
  std::uint64_t bytes_sent = 0;                 // the table carries no traffic counts
  std::uint64_t bytes_received = 0;             // nor this
  std::string established_at;                   // when the record was made, not the connection
  ipc::Omissible<std::string> remote_hostname;  // left out until the monitor resolved a name
};
HX_RECORD(NetworkConnection, id, process_name, process_id, local_address, local_port,
          remote_address, remote_port, protocol, state, bytes_sent, bytes_received, established_at,
          remote_hostname);

struct NetworkStats {
  std::uint32_t total_connections = 0;
  std::uint32_t active_connections = 0;  // established, and every UDP endpoint
  std::uint64_t bytes_sent_total = 0;
  std::uint64_t bytes_received_total = 0;
  std::uint64_t bytes_sent_per_sec = 0;
  std::uint64_t bytes_received_per_sec = 0;
  std::uint32_t blocked_connections = 0;     // the monitor's last count
  std::uint32_t suspicious_connections = 0;  // the monitor's last count
  // The blocked count is read from the emulated Windows host's firewall log: records of that
  // host, while nothing is blocked on this computer. The sockets and byte counters are real.
  bool emulated = false;
};
HX_RECORD(NetworkStats, total_connections, active_connections, bytes_sent_total,
          bytes_received_total, bytes_sent_per_sec, bytes_received_per_sec, blocked_connections,
          suspicious_connections, emulated);

}  // namespace hx::network
