// Name matching, sync/async answering, the exception boundary and the blocking pool.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>

#include "ipc/dispatcher.h"
#include "support/dispatch_harness.h"

namespace {

using hx::ipc::Json;
using hx::ipc::Mode;
using hx::ipc::Outcome;
using hx::test::failure_text;
using Result = std::expected<Json, std::string>;

// The command echoes its argument, so a reply of "quick" shows both that the name matched and that
// `scanType` reached the body.
hx::ipc::Registry one_command_registry() {
  hx::ipc::Registry registry;
  registry.add("start_scan", Mode::Sync, {"scanType"},
               [](std::string type) { return Result(Json(type)); });
  return registry;
}

// There is no case folding, trimming or prefix match. The refusal repeats the name as sent, so
// "start_scan " with its trailing space leaves two spaces before "not found".
TEST(CommandNames, AreMatchedExactly) {
  auto registry = one_command_registry();
  hx::test::DispatchHarness harness(registry);
  struct {
    const char* sent;
    const char* reply;
  } cases[] = {
      {"Start_scan", "command Start_scan not found"},
      {"start_scan ", "command start_scan  not found"},
      {" start_scan", "command  start_scan not found"},
      {"start_sca", "command start_sca not found"},
      {"", "command  not found"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_text(harness.call(c.sent, Json{{"scanType", "quick"}})), c.reply) << c.sent;
  }
  auto found = harness.call("start_scan", Json{{"scanType", "quick"}});
  EXPECT_EQ(found.outcome, Outcome::Success);
  EXPECT_EQ(found.value, "quick");
}

// A payload that is not an object is refused only through the keys it cannot supply.
// `get_settings` declares none and succeeds even with an array; `start_scan` gets null and fails
// as if `scanType` had been left out of an object.
TEST(CommandNames, ArgumentsThatAreNotAnObjectHaveNoMembers) {
  hx::ipc::Registry registry;
  registry.add("get_settings", Mode::Sync, {}, [] { return Result(Json("ok")); });
  registry.add("start_scan", Mode::Sync, {"scanType"},
               [](std::string t) { return Result(Json(t)); });
  hx::test::DispatchHarness harness(registry);
  EXPECT_EQ(harness.call("get_settings", Json::array({1, 2})).value, "ok");
  EXPECT_EQ(failure_text(harness.call("start_scan", Json(nullptr))),
            "invalid args `scanType` for command `start_scan`: command start_scan missing "
            "required key scanType");
}

TEST(Dispatcher, AnswersSynchronousCommandsBeforeReturning) {
  auto registry = one_command_registry();
  hx::ipc::Runtime runtime(1, 1);
  hx::ipc::Dispatcher dispatcher(registry, runtime);
  int replies = 0;
  // The empty object lacks `scanType`, so the reply is a failure, but it must still arrive inside
  // `invoke`: the count is read straight afterwards, with no waiting.
  dispatcher.invoke({"start_scan", Json::object(), [&](hx::ipc::Reply reply) {
                       ++replies;
                       EXPECT_EQ(reply.outcome, Outcome::Failure);
                     }});
  EXPECT_EQ(replies, 1);
}

TEST(Dispatcher, AnswersAsynchronousArgumentFailuresFromTheTask) {
  hx::ipc::Registry registry;
  registry.add("connect_vpn", Mode::Async, {"serverId"},
               [](std::string id) { return Result(Json(id)); });
  hx::ipc::Runtime runtime(1, 1);
  hx::ipc::Dispatcher dispatcher(registry, runtime);

  // Hold the only worker so that the command's task cannot have run when invoke returns.
  std::latch release(1);
  runtime.spawn([&] { release.wait(); });
  std::promise<hx::ipc::Reply> answered;
  std::atomic<int> replies = 0;
  dispatcher.invoke({"connect_vpn", Json{{"serverId", 7}}, [&](hx::ipc::Reply reply) {
                       // A promise throws when it is set a second time, so only the first reply
                       // fills it; a further one shows up in the count instead.
                       if (++replies == 1) answered.set_value(std::move(reply));
                     }});
  // The integer 7 does not fit the string parameter, but that is found out in the task, not in
  // `invoke`, so nothing has been answered yet.
  EXPECT_EQ(replies.load(), 0);
  // This must come before the wait on the future: while the worker sits on the latch no reply can
  // be produced, and `get` would block forever.
  release.count_down();
  auto reply = answered.get_future().get();
  EXPECT_EQ(failure_text(reply),
            "invalid args `serverId` for command `connect_vpn`: invalid type: integer `7`, "
            "expected a string");
  EXPECT_EQ(replies.load(), 1);
}

TEST(Dispatcher, AQueuedTaskOutlivesTheRegistryThatSentIt) {
  auto registry = std::make_unique<hx::ipc::Registry>();
  registry->add("get_vpn_status", Mode::Async, {}, [] { return Result(Json("up")); });
  hx::ipc::Runtime runtime(1, 1);
  std::latch release(1);
  runtime.spawn([&] { release.wait(); });
  std::promise<hx::ipc::Reply> answered;
  // The dispatcher is a temporary, gone at the end of this statement, so the queued task can lean
  // on neither it nor the registry and needs its own hold on the command's body.
  hx::ipc::Dispatcher(*registry, runtime)
      .invoke({"get_vpn_status", Json::object(),
               [&](hx::ipc::Reply reply) { answered.set_value(std::move(reply)); }});
  registry.reset();  // as when a shell shuts down with tasks still queued
  release.count_down();
  EXPECT_EQ(answered.get_future().get().value, "up");
}

TEST(Dispatcher, SendsExactlyOneReplyPerMessageUnderConcurrency) {
  hx::ipc::Registry registry;
  // The body returns the number it was sent, which ties each reply to its message in whatever
  // order the tasks finish.
  registry.add("get_vpn_status", Mode::Async, {"n"},
               [](std::uint32_t n) { return Result(Json(n)); });
  hx::test::DispatchHarness harness(registry);
  constexpr unsigned kMessages = 200;
  for (unsigned i = 0; i < kMessages; ++i) harness.send("get_vpn_status", Json{{"n", i}});
  ASSERT_TRUE(harness.wait_for_replies(kMessages));
  auto replies = harness.replies();
  // The count alone would miss a lost reply balanced by a doubled one. Together with the `seen`
  // check it proves that each number from 0 to 199 came back once.
  ASSERT_EQ(replies.size(), kMessages);
  std::vector<bool> seen(kMessages);
  for (const auto& r : replies) {
    ASSERT_EQ(r.outcome, Outcome::Success);
    auto n = r.value.get<unsigned>();
    EXPECT_FALSE(seen[n]) << "two replies for message " << n;
    seen[n] = true;
  }
}

// An exception derived from std::exception passes its `what()` text into the reply; a thrown int
// has no text to give and becomes "unknown error".
TEST(ExceptionBoundary, AThrowingBodyAnswersAFailureAndTheNextCommandWorks) {
  hx::ipc::Registry registry;
  registry.add("explode_sync", Mode::Sync, {},
               []() -> Result { throw std::runtime_error("disk on fire"); });
  registry.add("explode_async", Mode::Async, {}, []() -> Result { throw 42; });
  registry.add("get_settings", Mode::Sync, {}, [] { return Result(Json("fine")); });
  hx::test::DispatchHarness harness(registry);
  EXPECT_EQ(failure_text(harness.call("explode_sync")),
            "command explode_sync failed: disk on fire");
  EXPECT_EQ(failure_text(harness.call("explode_async")),
            "command explode_async failed: unknown error");
  auto next = harness.call("get_settings");
  EXPECT_EQ(next.outcome, Outcome::Success);
  EXPECT_EQ(next.value, "fine");
}

// An empty optional and a void result are successes whose value is null, so only the outcome tells
// them from a failure. A returned error becomes the failure's value as it stands, without the
// "command ... failed:" prefix that a thrown exception gets.
TEST(Replies, OptionalTextWithoutValueAndUnitAnswerNull) {
  hx::ipc::Registry registry;
  registry.add("maybe_text", Mode::Sync, {"give"}, [](bool give) {
    return std::expected<std::optional<std::string>, std::string>(
        give ? std::optional<std::string>("x") : std::nullopt);
  });
  registry.add("nothing", Mode::Async, {}, [] { return std::expected<void, std::string>(); });
  registry.add("refuse", Mode::Sync, {}, [] {
    return std::expected<void, std::string>(std::unexpected("No target paths provided"));
  });
  hx::test::DispatchHarness harness(registry);
  EXPECT_EQ(harness.call("maybe_text", Json{{"give", true}}).value, "x");
  auto none = harness.call("maybe_text", Json{{"give", false}});
  EXPECT_EQ(none.outcome, Outcome::Success);
  EXPECT_TRUE(none.value.is_null());
  auto unit = harness.call("nothing");
  EXPECT_EQ(unit.outcome, Outcome::Success);
  EXPECT_TRUE(unit.value.is_null());
  auto refused = harness.call("refuse");
  EXPECT_EQ(refused.outcome, Outcome::Failure);
  EXPECT_EQ(refused.value, Json("No target paths provided"));
}

TEST(Registry, RefusesKeysThatDoNotMatchTheBodyAndDoubleNames) {
  hx::ipc::Registry registry;
  EXPECT_THROW(registry.add("a", Mode::Sync, {"x"}, [] { return Result(Json()); }),
               std::logic_error);
  registry.add("b", Mode::Sync, {}, [] { return Result(Json()); });
  // The name alone identifies a command, so another mode does not make room for a second "b".
  EXPECT_THROW(registry.add("b", Mode::Async, {}, [] { return Result(Json()); }), std::logic_error);
}

TEST(Registry, ReadsArgumentsWithoutRunningTheBody) {
  hx::ipc::Registry registry;
  int runs = 0;
  registry.add("stop_scan", Mode::Sync, {"scanId", "force"}, [&](std::string, bool) {
    ++runs;
    return true;
  });
  // `read_only` decodes the arguments against the body's parameter types and stops there, giving
  // the same failure texts as a real call. That is why `runs` is still 0 at the end.
  const auto& read_only = registry.find("stop_scan")->read_only;
  EXPECT_TRUE(read_only(Json::parse(R"({"scanId":"s1","force":true})")));
  EXPECT_EQ(read_only(Json::parse(R"({"scanId":"s1","force":"yes"})")).error(),
            "invalid args `force` for command `stop_scan`: invalid type: string \"yes\", "
            "expected a boolean");
  EXPECT_EQ(read_only(Json::parse(R"({"force":true})")).error(),
            "invalid args `scanId` for command `stop_scan`: command stop_scan missing required key "
            "scanId");
  EXPECT_EQ(runs, 0);
}

TEST(BlockingPool, AJobThatWasDroppedIsReportedAsCancelled) {
  // A future reports broken_promise when its promise is destroyed without a result, as happens to
  // a waiter whose job is discarded unrun. Making the exception by hand avoids having to tear down
  // a pool.
  auto dropped = std::make_exception_ptr(std::future_error(std::future_errc::broken_promise));
  EXPECT_EQ(hx::ipc::task_failed(dropped), "Task failed: task was cancelled");
}

}  // namespace
