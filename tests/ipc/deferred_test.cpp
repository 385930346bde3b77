// Bodies that answer later: no task thread waits for them, each message gets one reply, and a
// body that throws or drops its work still answers.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>

#include "ipc/deferred.h"
#include "ipc/dispatcher.h"
#include "support/dispatch_harness.h"

namespace {

using hx::ipc::Deferred;
using hx::ipc::Json;
using hx::ipc::Mode;
using hx::ipc::Outcome;
using hx::test::failure_text;

// With a single task thread, a command that held it while waiting would keep the second one from
// ever running. The second reply arriving while the first job is still blocked shows that the
// thread was given back.
TEST(DeferredBodies, HoldNoTaskThreadWhileTheirWorkWaits) {
  hx::ipc::Runtime runtime(1, 2);
  std::latch release(1);
  hx::ipc::Registry registry;
  // The work waits on the blocking pool; the command's task has long returned its thread.
  registry.add("get_ip_info", Mode::Async, {}, [&] {
    // The test's own runtime is passed explicitly, so the job blocks a thread of that runtime's
    // blocking pool and not of the default one.
    return hx::ipc::on_blocking_pool(
        [&] {
          // Blocks until the test counts the latch down, which makes the order certain without any
          // sleeping.
          release.wait();
          return std::string("203.0.113.7");
        },
        runtime);
  });
  registry.add("get_vpn_stats", Mode::Async, {}, [] { return Json("stats"); });
  hx::ipc::Dispatcher dispatcher(registry, runtime);
  // Each promise takes one value only; a second reply to the same message would make set_value
  // throw.
  std::promise<hx::ipc::Reply> slow, quick;
  dispatcher.invoke({"get_ip_info", Json::object(), [&](auto r) { slow.set_value(r); }});
  dispatcher.invoke({"get_vpn_stats", Json::object(), [&](auto r) { quick.set_value(r); }});
  // The one task thread is free, so the second command answers while the first still waits.
  auto quick_reply = quick.get_future();
  // Ten seconds is only an upper bound; the wait ends as soon as the reply is there.
  ASSERT_EQ(quick_reply.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(quick_reply.get().value, "stats");
  // Released only after the quick reply has been read, so the first command cannot have answered
  // before it.
  release.count_down();
  EXPECT_EQ(slow.get_future().get().value, "203.0.113.7");
}

// The wording tells where an exception came from. Thrown inside the job it reads "Task failed:
// task panicked with message ..."; thrown by the body before it returns a Deferred it reads
// "command disconnect_vpn failed: ...". An error the job returns itself is passed on unchanged.
TEST(DeferredBodies, AnswerTheirArgumentFailuresFailuresAndExceptions) {
  hx::ipc::Registry registry;
  registry.add("connect_vpn", Mode::Async, {"serverId"}, [](std::string id) {
    // The job takes its own copy of id, because the body's parameter is gone once the body has
    // returned.
    return hx::ipc::on_blocking_pool([id]() -> std::expected<std::string, std::string> {
      if (id == "throws") throw std::runtime_error("tool pipe broke");
      if (id == "fails") return std::unexpected("Server not found: fails");
      return id + " connected";
    });
  });
  // The return type has to be written out: a lambda that only throws would be deduced as returning
  // void, and the command would no longer be a deferred one.
  registry.add("disconnect_vpn", Mode::Async, {},
               []() -> Deferred<int> { throw std::runtime_error("before any work"); });
  hx::test::DispatchHarness harness(registry);
  const struct {
    const char* command;
    Json args;
    const char* failure;  // nullptr: a success answering "nl-free-1 connected"
  } cases[] = {
      {"connect_vpn", Json{{"serverId", "nl-free-1"}}, nullptr},
      {"connect_vpn", Json{{"serverId", "fails"}}, "Server not found: fails"},
      {"connect_vpn", Json{{"serverId", "throws"}},
       "Task failed: task panicked with message \"tool pipe broke\""},
      {"connect_vpn", Json{{"serverId", 7}},
       "invalid args `serverId` for command `connect_vpn`: invalid type: integer `7`, expected a "
       "string"},
      {"disconnect_vpn", Json::object(), "command disconnect_vpn failed: before any work"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto reply = harness.call(c.command, c.args);
    if (c.failure) {
      EXPECT_EQ(failure_text(reply), c.failure);
    } else {
      EXPECT_EQ(reply.outcome, Outcome::Success);
      EXPECT_EQ(reply.value, "nl-free-1 connected");
    }
  }
  // One reply per message, none twice.
  EXPECT_FALSE(harness.wait_for_replies(std::size(cases) + 1, std::chrono::milliseconds(200)));
}

// The work is handed its Finish and lets it go uncalled. The caller must still get a reply, or the
// page would wait for ever.
TEST(DeferredBodies, ABodyThatDropsItsWorkAnswersCancelled) {
  hx::ipc::Registry registry;
  registry.add("get_vpn_status", Mode::Async, {},
               [] { return Deferred<int>([](Deferred<int>::Finish) {}); });
  hx::test::DispatchHarness harness(registry);
  EXPECT_EQ(failure_text(harness.call("get_vpn_status")), "Task failed: task was cancelled");
}

// Starts the job on the runtime's blocking pool and waits for what it finishes with.
template <class F>
auto blocking_result(F job, hx::ipc::Runtime& runtime) {
  auto deferred = hx::ipc::on_blocking_pool(std::move(job), runtime);
  using Result = typename decltype(deferred)::Result;
  // The promise is shared with the callback because get() can wake, and this function return,
  // while set_value is still finishing on the pool's thread. A local promise could be destroyed
  // under it.
  auto done = std::make_shared<std::promise<Result>>();
  auto result = done->get_future();
  // Starting uses the deferred up, hence the move; it is not touched afterwards.
  std::move(deferred).start([done](Result r) { done->set_value(std::move(r)); });
  return result.get();
}

// A plain int is wrapped as a success, while a job that already returns an expected is not wrapped
// twice, so its own error is read directly.
TEST(BlockingPool, GivesTheJobsResultOrTaskFailed) {
  hx::ipc::Runtime runtime(1, 2);
  auto ok = blocking_result([] { return 41 + 1; }, runtime);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 42);

  auto own_failure = blocking_result(
      []() -> std::expected<int, std::string> { return std::unexpected("netsh failed"); }, runtime);
  EXPECT_EQ(own_failure.error(), "netsh failed");

  auto thrown = blocking_result([]() -> int { throw std::runtime_error("pipe broke"); }, runtime);
  EXPECT_EQ(thrown.error(), "Task failed: task panicked with message \"pipe broke\"");

  // A job that returns nothing still gives a result, which only says that it succeeded.
  auto unit = blocking_result([] {}, runtime);
  EXPECT_TRUE(unit);
}

// A synchronous command may also return a Deferred: the reply carries the finished value, 42, as
// it would from an asynchronous one.
TEST(DeferredBodies, AnswerOnTheCallingThreadWhenRegisteredSynchronous) {
  hx::ipc::Registry registry;
  registry.add("get_vpn_stats", Mode::Sync, {},
               [] { return hx::ipc::on_blocking_pool([] { return 42; }); });
  hx::test::DispatchHarness harness(registry);
  auto reply = harness.call("get_vpn_stats");
  EXPECT_EQ(reply.outcome, Outcome::Success);
  EXPECT_EQ(reply.value, 42);
}

TEST(RuntimeTimers, RunTheirTaskOnceTheDelayHasPassed) {
  hx::ipc::Runtime runtime(1, 1);
  std::promise<std::chrono::steady_clock::time_point> ran;
  // Read before the timer is set, so the measured span covers the whole delay. Read afterwards, it
  // could come out just under 50 ms although the timer was right.
  const auto asked = std::chrono::steady_clock::now();
  runtime.after(std::chrono::milliseconds(50),
                [&] { ran.set_value(std::chrono::steady_clock::now()); });
  auto when = ran.get_future();
  ASSERT_EQ(when.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Only running early is a failure here; a loaded machine may run the task late, up to the ten
  // seconds allowed above.
  EXPECT_GE(when.get() - asked, std::chrono::milliseconds(50));
}

}  // namespace
