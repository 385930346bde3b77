// The service heartbeat against loopback servers the test starts: what arrives, and what a slow
// server, a redirect or another scheme cost.

#include "service/service_heartbeat.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "platform/json_instances.h"
#include "platform/time_text.h"
#include "support/test_sockets.h"

namespace hx::service {
namespace {

// Holds copies, because the request object is gone once the handler returns while the test looks
// at the values later. For the three headers just their presence is kept.
struct Received {
  std::string path;
  std::string content_type;
  std::string body;
  bool has_authorization = false;
  bool has_api_key = false;
  bool has_user_agent = false;
};

// Records every request; "/moved" sends the client on to "/elsewhere".
class HeartbeatServer {
 public:
  HeartbeatServer() {
    // The pattern matches any path, so a request to a wrong one is recorded and shows in the test
    // instead of ending in a 404. The handler runs on the server's own threads, hence the lock.
    server_.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      received_.push_back({request.path, request.get_header_value("Content-Type"), request.body,
                           request.has_header("Authorization"), request.has_header("X-API-Key"),
                           request.has_header("User-Agent")});
      // The client appends its own path to the base, so what arrives is
      // "/moved/api/v1/endpoints/heartbeat" and a test for equality would miss it. Status 307
      // keeps the method and body, so a client that followed it would post again and leave a
      // second record.
      if (request.path.starts_with("/moved")) {
        response.status = 307;
        response.set_header("Location", "/elsewhere");
      } else {
        response.status = 200;
        response.set_content("{\"ignored\": true}", "application/json");
      }
    });
    // The port is bound before the thread starts, so base() gives the right address as soon as the
    // constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // Bound means listening: a request made before the thread accepts waits in the queue.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~HeartbeatServer() {
    // The thread sits in listen_after_bind until the server is stopped, so joining first would
    // never return.
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Received> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<Received> received_;
};

TEST(ServiceHeartbeat, PostsTheThreeKeysToTheHeartbeatPath) {
  HeartbeatServer server;
  std::atomic<bool> stop{false};
  ASSERT_TRUE(send_service_heartbeat(server.base(), "workstation-7", stop));
  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].path, "/api/v1/endpoints/heartbeat");
  EXPECT_EQ(received[0].content_type, "application/json");
  EXPECT_FALSE(received[0].has_authorization);
  EXPECT_FALSE(received[0].has_api_key);
  EXPECT_FALSE(received[0].has_user_agent);
  // The ordered variant keeps the keys as they were sent. The plain json type sorts them by name,
  // and as these three are already in alphabetical order, the check would then pass whatever order
  // was sent.
  const auto body = nlohmann::ordered_json::parse(received[0].body);
  std::vector<std::string> keys;
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"endpoint_id", "status", "timestamp"}));
  EXPECT_EQ(body["endpoint_id"], "workstation-7");
  EXPECT_EQ(body["status"], "healthy");
  EXPECT_TRUE(platform::parse_rfc3339(body["timestamp"].get<std::string>()));
}

// The heartbeat path is appended to the base as it stands, so a base ending in a slash gives a
// double slash.
TEST(ServiceHeartbeat, TheUrlIsNotTidied) {
  HeartbeatServer server;
  std::atomic<bool> stop{false};
  ASSERT_TRUE(send_service_heartbeat(server.base() + "/", "h", stop));
  ASSERT_EQ(server.received().size(), 1u);
  EXPECT_EQ(server.received()[0].path, "//api/v1/endpoints/heartbeat");
}

TEST(ServiceHeartbeat, ARedirectIsNotFollowed) {
  HeartbeatServer server;
  std::atomic<bool> stop{false};
  ASSERT_TRUE(send_service_heartbeat(server.base() + "/moved", "h", stop));
  const auto received = server.received();
  // A single record proves that "/elsewhere" was not requested. The call above still succeeds, so
  // a 307 answer is not treated as a failure.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].path, "/moved/api/v1/endpoints/heartbeat");
}

TEST(ServiceHeartbeat, OnlyHttpAndHttpsAreSpoken) {
  // The gopher and dict addresses point at a port that really listens but never answers. A client
  // that did speak those schemes would connect, wait for a reply and overrun the five seconds.
  const test::TestSocket listener = test::listen_tcp("127.0.0.1", 8);
  ASSERT_TRUE(listener.open());
  std::atomic<bool> stop{false};
  const std::string port = std::to_string(listener.local_port());
  for (const std::string& url :
       std::vector<std::string>{"gopher://127.0.0.1:" + port, "dict://127.0.0.1:" + port,
                                "file:///etc/hostname", "not a url at all", ""}) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(send_service_heartbeat(url, "h", stop)) << url;
    // Refused before any connection: nothing to wait for (a hang detector, not a timing).
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << url;
  }
}

TEST(ServiceHeartbeat, ASilentServerCostsAtMostTheTimeOut) {
  // The system completes the connection from the listen queue although nothing here accepts it, so
  // the client gets through and then waits for a reply that does not come. The limit of 20 s
  // leaves a slow machine 10 s beyond the time-out.
  const test::TestSocket listener = test::listen_tcp("127.0.0.1", 8);
  ASSERT_TRUE(listener.open());
  std::atomic<bool> stop{false};
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(send_service_heartbeat("http://127.0.0.1:" + std::to_string(listener.local_port()),
                                     "h", stop));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(ServiceHeartbeat, AStopAbandonsTheRequestUnderWay) {
  const test::TestSocket listener = test::listen_tcp("127.0.0.1", 8);
  ASSERT_TRUE(listener.open());
  std::atomic<bool> stop{false};
  // The delay lets the request get under way before the flag is set. The thread uses the local
  // flag by reference, so it must be joined before the test ends. That is why the check below is
  // an EXPECT: an ASSERT would return early with the thread still joinable, which terminates the
  // process.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(send_service_heartbeat("http://127.0.0.1:" + std::to_string(listener.local_port()),
                                     "h", stop));
  stopper.join();
  // Well under the 10 s time-out: the request ended because of the stop.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

}  // namespace
}  // namespace hx::service
