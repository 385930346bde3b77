#pragma once
// The kernel's socket tables: /proc/net/tcp, tcp6, udp and udp6, and which process holds each
// socket, from the links under /proc/PID/fd. Parsers take the file's text, so fixtures can stand
// in for the machine; the reader takes the folder it walks.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ip_address.h"

namespace hx::platform::linux_sources {

// The kernel's TCP states as /proc/net/tcp writes them (include/net/tcp_states.h).
enum class KernelTcpState : std::uint8_t {
  Established = 0x01,
  SynSent = 0x02,
  SynReceived = 0x03,
  FinWait1 = 0x04,
  FinWait2 = 0x05,
  TimeWait = 0x06,
  Close = 0x07,
  CloseWait = 0x08,
  LastAck = 0x09,
  Listen = 0x0A,
  Closing = 0x0B,
  NewSynReceived = 0x0C,
  BoundInactive = 0x0D,
};

struct SocketEntry {
  IpAddress local;
  std::uint16_t local_port = 0;
  IpAddress remote;
  std::uint16_t remote_port = 0;
  std::uint8_t state = 0;   // a KernelTcpState for TCP; 0x07 or 0x01 for UDP
  std::uint64_t inode = 0;  // 0 for a socket no process holds (TIME_WAIT)
};

// Every well-formed row of one table; the heading and malformed rows are passed over. The
// addresses are read in the byte order of this machine, as its kernel wrote them.
std::vector<SocketEntry> parse_socket_table(std::string_view text, IpAddress::Family family);

// The inode of a descriptor link's target "socket:[12345]"; none for any other target.
[[nodiscard]] std::optional<std::uint64_t> parse_socket_link(std::string_view target);

// Socket inode to the process that holds it, for every process under `proc_root` whose
// descriptors can be read; a socket held by several processes belongs to the lowest id.
std::unordered_map<std::uint64_t, std::uint32_t> read_socket_owners(
    const std::filesystem::path& proc_root);

}  // namespace hx::platform::linux_sources
