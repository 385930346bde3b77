#pragma once
// A management server on 127.0.0.1 (any free port) for tests: it records every request and
// answers each path as scripted, by default as a healthy server that accepts heartbeats and
// events. Over plain HTTP, or over HTTPS with a certificate made for the test.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fakes/scripted_http_server.h"

namespace httplib {
class Server;
}

namespace hx::test {

class TestCertificate;

struct ManagementReply {
  int status = 200;
  std::string body;
  std::chrono::milliseconds delay{0};   // before anything is answered
  std::optional<std::string> location;  // a Location header, for redirects
};

// {"success":true,"server_time":"2026-03-01T12:00:00Z","commands":[]}
std::string accepted_heartbeat_reply();

class FakeManagementServer {
 public:
  // Plain HTTP.
  FakeManagementServer();
  // HTTPS with `certificate`, which must outlive the server.
  explicit FakeManagementServer(const TestCertificate& certificate);
  ~FakeManagementServer();
  FakeManagementServer(const FakeManagementServer&) = delete;
  FakeManagementServer& operator=(const FakeManagementServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT", no slash at the end.
  std::string url() const;

  // Every later request to `path` gets `reply`. Paths not scripted and not served by default
  // answer 404.
  void on(const std::string& path, ManagementReply reply);

  // Ends every delay under way at once; later requests wait their delays again.
  void release();

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(const std::string& path) const;
  std::size_t count(const std::string& path) const;
  // Waits until `path` has had `count` requests; false when they did not come in time.
  bool wait_for(const std::string& path, std::size_t count,
                std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

 private:
  void serve(std::unique_ptr<httplib::Server> server, const char* scheme);
  ManagementReply reply_for(const std::string& path) const;
  // Keeps the request; answers how many releases there had been, read under the same lock so
  // that a release the test sends once it has seen the request always ends that request's pause.
  std::uint64_t record(RecordedRequest request);
  // Sleeps for `delay`, or less when the server stops or is released after `released` releases.
  void pause(std::chrono::milliseconds delay, std::uint64_t released);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::string scheme_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::uint64_t releases_ = 0;
  std::map<std::string, ManagementReply> script_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace hx::test
