#pragma once
// ICMP echo requests over IPv4, as a ping tool sends them, replaceable in tests.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace hx::platform {

struct EchoReply {
  std::chrono::microseconds round_trip{0};
  unsigned ttl = 0;  // of the reply as it arrived
};

// One socket that echoes are sent and received on.
class EchoSocket {
 public:
  virtual ~EchoSocket() = default;
  // Sends one echo request with `payload_bytes` of data to the dotted IPv4 `address` and waits
  // up to `timeout` for its reply: the reply, none when the time ran out, or the system's reason
  // when it could not be sent.
  [[nodiscard]] virtual std::expected<std::optional<EchoReply>, std::string> echo(
      const std::string& address, std::uint16_t sequence, std::size_t payload_bytes,
      std::chrono::milliseconds timeout) = 0;
};

class IcmpEcho {
 public:
  virtual ~IcmpEcho() = default;
  // The first IPv4 address of a host name or an address text, dotted; none when it does not
  // resolve.
  [[nodiscard]] virtual std::optional<std::string> resolve_ipv4(const std::string& host) = 0;
  // A socket to send echoes on: an unprivileged ICMP socket where the system allows one to this
  // process, else a raw one; the system's reason when neither may be opened.
  [[nodiscard]] virtual std::expected<std::unique_ptr<EchoSocket>, std::string> open() = 0;
};

// The process-wide ICMP echo: the system's unless a test installed another.
IcmpEcho& icmp_echo();
// Installs `replacement`; nullptr restores the system's.
void set_icmp_echo(std::shared_ptr<IcmpEcho> replacement);

}  // namespace hx::platform
