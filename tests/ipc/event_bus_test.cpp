/*
 * Checks that an event bus hands each event to all current listeners before `emit` returns, which
 * is why results are read without waiting, and that concurrent emits from four threads lose
 * nothing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ipc/event_bus.h"

namespace {

using hx::ipc::Json;

TEST(EventBus, DeliversToEveryListenerUntilUnsubscribed) {
  hx::ipc::EventBus bus;
  std::vector<std::string> first, second;
  auto a =
      bus.subscribe([&](const std::string& e, const Json& p) { first.push_back(e + p.dump()); });
  bus.subscribe([&](const std::string& e, const Json&) { second.push_back(e); });
  // This listener throws on both events. The test still gets past each `emit`, so a failing
  // listener must not stop the others or reach the emitter.
  bus.subscribe([](const std::string&, const Json&) { throw std::runtime_error("gone"); });
  bus.emit("agent-stream", Json{{"done", false}});
  bus.unsubscribe(a);
  bus.emit("agent-stream-done", nullptr);
  EXPECT_EQ(first, std::vector<std::string>{"agent-stream{\"done\":false}"});
  EXPECT_EQ(second, (std::vector<std::string>{"agent-stream", "agent-stream-done"}));
}

TEST(EventBus, AcceptsEventsFromManyThreads) {
  hx::ipc::EventBus bus;
  std::atomic<int> received = 0;
  bus.subscribe([&](const std::string&, const Json&) { ++received; });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 250; ++i) bus.emit("security-event", i);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(received.load(), 1000);
}

}  // namespace
