/*
 * Opens loopback TCP and UDP sockets for tests and hands each descriptor to a TestSocket, which
 * closes it. Failures come back as a socket that is not open(), without a gtest failure. A test
 * listens first, reads local_port(), connects to it and then accepts; the listener's queue lets
 * one thread do all of this in turn.
 */
#include "support/test_sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace hx::test {
namespace {

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = AF_UNSPEC;
};

// Tries the text as IPv4, then as IPv6, writing into the same zeroed storage. Text that is neither
// leaves family at AF_UNSPEC, which callers test before making a socket. Host names are not
// resolved.
SocketAddress socket_address(const std::string& address, std::uint16_t port) {
  SocketAddress out;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&out.storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
  if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = out.family = AF_INET;
    v4->sin_port = htons(port);
    out.length = sizeof(sockaddr_in);
  } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = out.family = AF_INET6;
    v6->sin6_port = htons(port);
    out.length = sizeof(sockaddr_in6);
  }
  return out;
}

TestSocket bound(const std::string& address, int type) {
  // Port 0 lets the system choose a free port, which local_port() then reports.
  auto where = socket_address(address, 0);
  if (where.family == AF_UNSPEC) return {};
  TestSocket socket(::socket(where.family, type | SOCK_CLOEXEC, 0));
  if (!socket.open() ||
      ::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&where.storage), where.length) != 0)
    return {};
  return socket;
}

}  // namespace

TestSocket::~TestSocket() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so only one object closes the descriptor.
TestSocket::TestSocket(TestSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TestSocket& TestSocket::operator=(TestSocket&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

std::uint16_t TestSocket::local_port() const {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return 0;
  if (storage.ss_family == AF_INET)
    return ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
}

TestSocket listen_tcp(const std::string& address, int backlog) {
  auto socket = bound(address, SOCK_STREAM);
  if (socket.open() && ::listen(socket.fd(), backlog) != 0) return {};
  return socket;
}

// Keep the returned sockets alive as long as the queue must stay full, since destroying them
// closes the connections.
std::vector<TestSocket> fill_queue(const TestSocket& listener) {
  const auto where = socket_address("127.0.0.1", listener.local_port());
  std::vector<TestSocket> fillers;
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, because a connect that finds the queue full would otherwise hang this thread.
    // On Linux a backlog of 0 still admits one connection, so four attempts are more than enough.
    TestSocket filler(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    (void)::connect(filler.fd(), reinterpret_cast<const sockaddr*>(&where.storage), where.length);
    fillers.push_back(std::move(filler));
  }
  // The first handshakes complete in the system, not in this thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return fillers;
}

TestSocket connect_tcp(const std::string& address, std::uint16_t port) {
  auto where = socket_address(address, port);
  if (where.family == AF_UNSPEC) return {};
  TestSocket socket(::socket(where.family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.open() ||
      ::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&where.storage), where.length) != 0)
    return {};
  return socket;
}

TestSocket accept_tcp(const TestSocket& listener) {
  // Blocks until a connection is waiting, unless the listener is non-blocking.
  return TestSocket(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
}

TestSocket bind_udp(const std::string& address) {
  return bound(address, SOCK_DGRAM);
}

}  // namespace hx::test
