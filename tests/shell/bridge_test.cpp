// The loopback bridge over real HTTP on 127.0.0.1.

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include <httplib.h>

#include "shell/bridge.h"

namespace hx::test {
const shell::AssetTable& fixture_assets();
}

namespace {

using hx::ipc::Json;
using Result = std::expected<Json, std::string>;

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_.add("get_settings", hx::ipc::Mode::Sync, {}, [this] {
      ++runs_;
      return Result(Json{{"theme", "dark"}});
    });
    registry_.add("connect_vpn", hx::ipc::Mode::Async, {"serverId"}, [this](std::string id) {
      ++runs_;
      return id == "nl-1" ? Result(Json(true)) : Result(std::unexpected("Server not found: " + id));
    });
    auto port = bridge_.bind(0);
    ASSERT_TRUE(port) << port.error();
    port_ = *port;
    server_ = std::thread([this] { bridge_.run(); });
  }
  void TearDown() override {
    bridge_.stop();
    if (server_.joinable()) server_.join();
  }

  httplib::Headers with_token(std::string token = "0123456789abcdef0123456789abcdef") {
    return {{"X-Halvorix-Token", token}};
  }

  const std::string token_ = "0123456789abcdef0123456789abcdef";
  hx::ipc::Registry registry_;
  hx::ipc::Runtime runtime_{2, 2};
  hx::ipc::Dispatcher dispatcher_{registry_, runtime_};
  hx::ipc::EventBus events_;
  hx::shell::Bridge bridge_{dispatcher_, events_, hx::test::fixture_assets(), token_};
  int port_ = 0;
  std::thread server_;
  std::atomic<int> runs_ = 0;

  httplib::Client client() {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(10, 0);
    return c;
  }
};

TEST_F(BridgeTest, AnswersCommandsWithTheirJsonAndFailures) {
  auto c = client();
  auto ok = c.Post("/ipc/get_settings", with_token(), "{}", "application/json");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, R"({"theme":"dark"})");

  auto async_ok =
      c.Post("/ipc/connect_vpn", with_token(), R"({"serverId":"nl-1"})", "application/json");
  ASSERT_TRUE(async_ok);
  EXPECT_EQ(async_ok->status, 200);
  EXPECT_EQ(async_ok->body, "true");

  auto failed =
      c.Post("/ipc/connect_vpn", with_token(), R"({"serverId":"xx"})", "application/json");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 422);
  EXPECT_EQ(failed->body, R"("Server not found: xx")");

  auto unknown = c.Post("/ipc/foo", with_token(), "", "application/json");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 422);
  EXPECT_EQ(unknown->body, R"("command foo not found")");

  auto bad_body = c.Post("/ipc/get_settings", with_token(), "{", "application/json");
  ASSERT_TRUE(bad_body);
  EXPECT_EQ(bad_body->status, 400);
  EXPECT_EQ(runs_.load(), 3);
}

TEST_F(BridgeTest, RefusesWithoutTheTokenOrFromAnotherSiteAndRunsNothing) {
  struct {
    const char* label;
    httplib::Headers headers;
  } cases[] = {
      {"no token", {}},
      {"wrong token", {{"X-Halvorix-Token", "0123456789abcdef0123456789abcdee"}}},
      {"short token", {{"X-Halvorix-Token", "0123"}}},
      {"foreign host", {{"X-Halvorix-Token", token_}, {"Host", "evil.example:80"}}},
      {"rebound name", {{"X-Halvorix-Token", token_}, {"Host", "attacker.test"}}},
      {"foreign origin", {{"X-Halvorix-Token", token_}, {"Origin", "http://evil.example"}}},
      {"other port origin", {{"X-Halvorix-Token", token_}, {"Origin", "http://127.0.0.1:1"}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto cl = client();
    auto res = cl.Post("/ipc/get_settings", c.headers, "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
  }
  EXPECT_EQ(runs_.load(), 0);

  auto cl = client();
  auto same_origin = cl.Post(
      "/ipc/get_settings",
      {{"X-Halvorix-Token", token_}, {"Origin", "http://localhost:" + std::to_string(port_)}}, "{}",
      "application/json");
  ASSERT_TRUE(same_origin);
  EXPECT_EQ(same_origin->status, 200);
  // A cookie travels with requests other local sites make: commands want the header.
  auto by_cookie = cl.Post("/ipc/get_settings", {{"Cookie", "a=b; halvorix_token=" + token_}}, "{}",
                           "application/json");
  ASSERT_TRUE(by_cookie);
  EXPECT_EQ(by_cookie->status, 403);
  auto by_query = cl.Post("/ipc/get_settings?token=" + token_, "{}", "application/json");
  ASSERT_TRUE(by_query);
  EXPECT_EQ(by_query->status, 403);
  EXPECT_EQ(runs_.load(), 1);

  auto huge =
      cl.Post("/ipc/get_settings", with_token(), std::string(9u << 20, ' '), "application/json");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 413);
  EXPECT_EQ(runs_.load(), 1);
}

TEST_F(BridgeTest, ServesPagesWithTheirPolicy) {
  auto c = client();
  auto page = c.Get("/settings");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("window.page = \"settings\""), std::string::npos);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html");
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self'"),
            std::string::npos);
  auto foreign = c.Get("/settings", {{"Host", "evil.example"}});
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
}

TEST_F(BridgeTest, StreamsEventsEmittedOnWorkerThreads) {
  std::string received;
  std::atomic<bool> connected = false;
  std::thread reader([&] {
    auto c = client();
    c.Get("/events?token=" + token_, [&](const char* data, std::size_t length) {
      received.append(data, length);
      connected = true;
      return received.find("\n\n", received.find("event: agent-stream")) == std::string::npos;
    });
  });
  while (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::thread worker([&] {
    events_.emit("agent-stream", Json{{"content", "hi"}, {"done", false}});
  });
  worker.join();
  reader.join();
  EXPECT_NE(received.find("event: agent-stream\ndata: "
                          R"({"event":"agent-stream","payload":{"content":"hi","done":false}})"
                          "\n\n"),
            std::string::npos)
      << received;

  auto c = client();
  auto refused = c.Get("/events?token=nope");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
}

TEST_F(BridgeTest, LimitsOpenEventStreams) {
  std::latch opened(8);
  std::atomic<bool> release = false;
  std::vector<std::thread> readers;
  for (int i = 0; i < 8; ++i) {
    readers.emplace_back([&] {
      auto c = client();
      bool counted = false;
      c.Get("/events", {{"Cookie", "halvorix_token=" + token_}}, [&](const char*, std::size_t) {
        if (!counted) {
          counted = true;
          opened.count_down();
        }
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return false;
      });
    });
  }
  opened.wait();
  auto c = client();
  auto ninth = c.Get("/events?token=" + token_);
  ASSERT_TRUE(ninth);
  EXPECT_EQ(ninth->status, 503);
  release = true;
  for (auto& t : readers) t.join();
}

TEST(BridgeToken, Has128RandomBitsAsHex) {
  auto a = hx::shell::new_bridge_token();
  auto b = hx::shell::new_bridge_token();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

}  // namespace
