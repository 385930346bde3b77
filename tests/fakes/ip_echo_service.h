#pragma once
// A loopback stand-in for the public IP-echo services: answers "/" (with or without a query) and
// "/json" as a test scripts them, late or never if asked, and remembers what it was asked.

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace hx::test {

struct IpEchoAnswer {
  std::string body;
  std::string content_type = "application/json";
  int status = 200;
  // How long the answer takes; the service gives up waiting when it is stopped.
  std::chrono::milliseconds delay{0};
  std::string location;  // a Location header, for a redirect
};

class FakeIpEchoService {
 public:
  // Serves on 127.0.0.1 at a free port; every path answers 404 until scripted.
  FakeIpEchoService();
  ~FakeIpEchoService();
  FakeIpEchoService(const FakeIpEchoService&) = delete;
  FakeIpEchoService& operator=(const FakeIpEchoService&) = delete;

  // The answer to `path` ("/" or "/json").
  void answer(const std::string& path, IpEchoAnswer answer);
  // "http://127.0.0.1:PORT"
  std::string base() const;
  // Every request target received so far ("/?format=json"), in order.
  std::vector<std::string> requests() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
  std::map<std::string, IpEchoAnswer> answers_;
  std::vector<std::string> requests_;
};

// A base address on the loopback where nothing listens.
std::string closed_loopback_base();

}  // namespace hx::test
