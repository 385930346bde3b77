#pragma once
// Many open sockets on 127.0.0.1, for the benchmarks that read the machine's socket tables: half
// as connected TCP pairs (client and accepted end), half as bound UDP sockets. All are closed at
// the end of the run.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace hx::bench {

class Sockets {
 public:
  Sockets() = default;
  Sockets(const Sockets&) = delete;
  Sockets& operator=(const Sockets&) = delete;
  ~Sockets() {
    for (int fd : fds_) ::close(fd);
  }
  std::size_t size() const { return fds_.size(); }

  void open(std::size_t count) {
    const int listener = take(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = loopback();
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, SOMAXCONN) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    while (fds_.size() + 2 <= count / 2) {
      const int client = take(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
      if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot connect to 127.0.0.1");
      take(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    }
    while (fds_.size() < count) {
      const int udp = take(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
      sockaddr_in any_port = loopback();
      if (::bind(udp, reinterpret_cast<sockaddr*>(&any_port), sizeof any_port) != 0)
        throw std::runtime_error("cannot bind a UDP socket");
    }
  }

  // Opens `count` after letting this process hold that many more descriptors, as far as the
  // hard limit allows, and says what it opened.
  void open_reporting(std::size_t count) {
    raise_open_file_limit(count);
    open(count);
    fmt::print("{} extra sockets open ({} TCP, {} UDP) on 127.0.0.1\n\n", size(), size() / 2,
               size() - size() / 2);
  }

 private:
  static sockaddr_in loopback() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }
  static void raise_open_file_limit(std::size_t count) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t wanted = count + 256;
    if (limit.rlim_cur >= wanted) return;
    limit.rlim_cur = std::min<rlim_t>(wanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < wanted)
      fmt::print("note: the open-file limit stops at {}; fewer sockets than asked\n",
                 limit.rlim_cur);
  }
  int take(int fd) {
    if (fd < 0) throw std::runtime_error("out of sockets after " + std::to_string(fds_.size()));
    fds_.push_back(fd);
    return fd;
  }

  std::vector<int> fds_;
};

}  // namespace hx::bench
