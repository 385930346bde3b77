#pragma once
// Real sockets on the loopback addresses, for tests that look for them in the machine's socket
// tables. Each is closed when it goes out of scope.

#include <cstdint>
#include <string>
#include <vector>

namespace hx::test {

class TestSocket {
 public:
  TestSocket() = default;
  explicit TestSocket(int fd) : fd_(fd) {}
  ~TestSocket();
  TestSocket(TestSocket&& other) noexcept;
  TestSocket& operator=(TestSocket&& other) noexcept;
  TestSocket(const TestSocket&) = delete;
  TestSocket& operator=(const TestSocket&) = delete;

  bool open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  std::uint16_t local_port() const;

 private:
  int fd_ = -1;
};

// A TCP socket listening on `address` ("127.0.0.1", "::1", ...) at a free port; not open() when
// the address cannot be bound (no IPv6 here). Connections wait in its queue until accepted.
TestSocket listen_tcp(const std::string& address, int backlog = 16);
// Connections that fill the queue of a listener on 127.0.0.1 made with a backlog of 0 and never
// accepted: the system then drops further connection requests, so a connect there hangs.
std::vector<TestSocket> fill_queue(const TestSocket& listener);
// A TCP connection to `port` on `address`, and the server side of it taken from `listener`.
TestSocket connect_tcp(const std::string& address, std::uint16_t port);
TestSocket accept_tcp(const TestSocket& listener);
// A UDP socket bound to `address` at a free port.
TestSocket bind_udp(const std::string& address);

}  // namespace hx::test
