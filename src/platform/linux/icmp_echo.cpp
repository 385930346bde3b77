/*
 * Sends IPv4 echo requests and times their replies. A host name is first resolved to address text,
 * open() picks the kind of socket the process is allowed, and echo() on that socket sends one
 * request and polls until the matching reply or the deadline. The kind chosen at opening decides
 * how each received packet is read later. One process-wide instance serves callers and can be
 * replaced.
 */
#include "platform/icmp_echo.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "platform/error_text.h"
#include "platform/linux/descriptor.h"
#include "platform/random.h"
#include "platform/replaceable.h"

namespace hx::platform {
namespace {

using std::chrono::steady_clock;

constexpr std::size_t kIcmpHeader = 8;
constexpr std::size_t kMaxPacket = 65535;
// What Windows fills an echo's data with.
constexpr std::string_view kPayloadPattern = "abcdefghijklmnopqrstuvwabcdefghi";

// The Internet checksum: big-endian 16-bit words are added, carries are folded back into the low
// half, and the result is inverted. The words 0x0800, 0x0000, 0x0001 and 0x0001 add up to 0x0802,
// which gives 0xf7fd.
std::uint16_t checksum(const std::vector<std::uint8_t>& packet) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < packet.size(); i += 2) sum += (packet[i] << 8) | packet[i + 1];
  // An odd last byte counts as the high half of a word whose low half is zero.
  if (packet.size() % 2 == 1) sum += packet.back() << 8;
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

// Builds header and payload in network byte order. The vector starts zeroed, which leaves the code
// byte at 0; the pattern repeats when the payload is longer than it.
std::vector<std::uint8_t> echo_request(std::uint16_t id, std::uint16_t sequence,
                                       std::size_t payload_bytes) {
  std::vector<std::uint8_t> packet(kIcmpHeader + payload_bytes);
  packet[0] = ICMP_ECHO;
  packet[4] = static_cast<std::uint8_t>(id >> 8);
  packet[5] = static_cast<std::uint8_t>(id);
  packet[6] = static_cast<std::uint8_t>(sequence >> 8);
  packet[7] = static_cast<std::uint8_t>(sequence);
  for (std::size_t i = 0; i < payload_bytes; ++i)
    packet[kIcmpHeader + i] =
        static_cast<std::uint8_t>(kPayloadPattern[i % kPayloadPattern.size()]);
  // The checksum covers its own field, so bytes 2 and 3 must still be zero here and are filled in
  // afterwards.
  const std::uint16_t sum = checksum(packet);
  packet[2] = static_cast<std::uint8_t>(sum >> 8);
  packet[3] = static_cast<std::uint8_t>(sum);
  return packet;
}

using Socket = linux_files::Descriptor;

// A datagram ICMP socket: the kernel fills in the identifier and checksum, hands back only our
// own replies without their IP header, and tells the TTL through a control message. A raw
// socket sees every ICMP packet, headers included, and the caller picks its replies out.
class LinuxEchoSocket final : public EchoSocket {
 public:
  // A random identifier lets a raw socket tell its replies from those of other pinging programs.
  LinuxEchoSocket(Socket socket, bool raw) : socket_(std::move(socket)), raw_(raw) {
    std::uint16_t id = 0;
    random_source().fill(std::as_writable_bytes(std::span(&id, 1)));
    id_ = id;
  }

  // Takes a numeric IPv4 address, not a name. An error text means that sending or waiting failed;
  // an empty optional means that no matching reply came in time.
  std::expected<std::optional<EchoReply>, std::string> echo(
      const std::string& address, std::uint16_t sequence, std::size_t payload_bytes,
      std::chrono::milliseconds timeout) override {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    if (inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1)
      return std::unexpected(system_reason(EINVAL));
    const auto packet = echo_request(id_, sequence, payload_bytes);
    // Taken before the send, so that the round trip includes it and a very fast reply cannot
    // precede its start.
    const auto sent_at = steady_clock::now();
    if (::sendto(socket_.get(), packet.data(), packet.size(), 0,
                 reinterpret_cast<const sockaddr*>(&target), sizeof target) < 0)
      return std::unexpected(system_reason(errno));
    const auto deadline = sent_at + timeout;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
      if (left.count() < 0) return std::nullopt;
      pollfd waiting{socket_.get(), POLLIN, 0};
      // The cast drops fractions, so 0.4 ms left would become a poll of 0 and spin; adding one
      // makes it wait 1 ms.
      const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()) + 1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return std::unexpected(system_reason(errno));
      if (ready == 0) continue;  // the deadline check above ends the wait
      // A packet that is not our reply does not end the wait: the loop polls again with whatever
      // time is left.
      auto ttl = receive_reply(target.sin_addr, sequence);
      if (ttl)
        return EchoReply{
            std::chrono::duration_cast<std::chrono::microseconds>(steady_clock::now() - sent_at),
            *ttl};
    }
  }

 private:
  // The TTL of a received packet when it is the reply to our echo `sequence` from `from`.
  [[nodiscard]] std::optional<unsigned> receive_reply(in_addr from, std::uint16_t sequence) {
    // Left uninitialised because only the bytes counted by received are looked at. It holds the
    // largest IPv4 packet, so nothing is cut off.
    std::array<std::uint8_t, kMaxPacket> buffer;
    std::array<std::uint8_t, 64> control{};
    sockaddr_in sender{};
    iovec part{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    // poll can report a packet that is gone by the time it is read; without MSG_DONTWAIT this call
    // could then block past the deadline.
    const ssize_t received = ::recvmsg(socket_.get(), &message, MSG_DONTWAIT);
    if (received <= 0 || sender.sin_addr.s_addr != from.s_addr) return std::nullopt;
    std::size_t offset = 0;
    std::optional<unsigned> ttl;
    if (raw_) {
      // The length and TTL fields lie inside the IP header, so a whole one must be there before
      // they are read.
      if (static_cast<std::size_t>(received) < sizeof(iphdr)) return std::nullopt;
      // The low four bits give the header length in 32-bit words: a first byte of 0x45 means 5 * 4
      // = 20 bytes, and the ICMP part begins there.
      offset = static_cast<std::size_t>(buffer[0] & 0x0f) * 4;
      ttl = buffer[8];
    } else {
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) {
          int value = 0;
          std::memcpy(&value, CMSG_DATA(c), sizeof value);
          ttl = static_cast<unsigned>(value);
        }
      }
    }
    if (static_cast<std::size_t>(received) < offset + kIcmpHeader) return std::nullopt;
    const std::uint8_t* icmp = buffer.data() + offset;
    // A raw socket that pings this machine also sees the request itself, which this turns away.
    if (icmp[0] != ICMP_ECHOREPLY) return std::nullopt;
    // A late reply to an earlier echo carries another sequence and must not be timed as this one.
    if (((icmp[6] << 8) | icmp[7]) != sequence) return std::nullopt;
    // Checked on raw sockets only: on a datagram socket the kernel puts its own identifier in
    // place of id_, so a comparison would reject good replies.
    if (raw_ && ((icmp[4] << 8) | icmp[5]) != id_) return std::nullopt;
    // A TTL of 0 stands for one that the kernel did not tell.
    return ttl.value_or(0);
  }

  Socket socket_;
  bool raw_;
  std::uint16_t id_ = 0;
};

class LinuxIcmpEcho final : public IcmpEcho {
 public:
  std::optional<std::string> resolve_ipv4(const std::string& host) override {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing each address once per type. Only the
    // first result is used.
    hints.ai_socktype = SOCK_RAW;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
      return std::nullopt;
    char text[INET_ADDRSTRLEN] = "";
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    ::freeaddrinfo(found);
    return std::string(text);
  }

  // Unprivileged ICMP sockets are open to the groups in net.ipv4.ping_group_range; a raw socket
  // needs CAP_NET_RAW.
  std::expected<std::unique_ptr<EchoSocket>, std::string> open() override {
    if (const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP); fd >= 0) {
      // Asks for the TTL control message that receive_reply looks for.
      const int on = 1;
      ::setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
      return std::make_unique<LinuxEchoSocket>(Socket(fd), false);
    }
    const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) return std::unexpected(system_reason(errno));
    return std::make_unique<LinuxEchoSocket>(Socket(fd), true);
  }
};

// Never deleted, so it stays usable while other static objects are being destroyed.
Replaceable<IcmpEcho>& installed_icmp_echo() {
  static auto* instance = new Replaceable<IcmpEcho>(std::make_shared<LinuxIcmpEcho>());
  return *instance;
}

}  // namespace

IcmpEcho& icmp_echo() {
  return installed_icmp_echo().get();
}

void set_icmp_echo(std::shared_ptr<IcmpEcho> replacement) {
  installed_icmp_echo().set(std::move(replacement));
}

}  // namespace hx::platform
