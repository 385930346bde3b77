// Slow management-server calls wait on the blocking pool: while the server holds sixteen of them,
// the shared task pool still answers other commands and runs timers.

#include <future>
#include <memory>

#include "ipc/runtime.h"
#include "management_fixture.h"

namespace hx::test {
namespace {

using namespace std::chrono_literals;

// As many as the blocking pool has threads, and more than the shared task pool has on a machine
// of up to eight cores.
constexpr std::size_t kHeld = 16;
// Generous: only a pool with no thread left misses it.
constexpr auto kPrompt = 10s;
constexpr auto kHold = 120s;

TEST_F(Management, SlowServerCallsLeaveTheSharedPoolFree) {
  use_timeouts(kHold, kHold);
  configure_state(server_.url(), "k");
  server_.on(kHeartbeat, {200, accepted_heartbeat_reply(), kHold});
  server_.on(kEvents, {200, R"({"success":true})", kHold});
  // A command that waits on nothing: the status itself now waits on the blocking pool too.
  registry_.add("answer_at_once", ipc::Mode::Async, {}, [] { return true; });
  DispatchHarness shared(registry_, ipc::Runtime::shared());
  for (std::size_t i = 0; i < kHeld / 2; ++i) {
    shared.send("send_heartbeat_now");
    shared.send("report_security_event",
                {{"eventType", "e"}, {"severity", "low"}, {"source", "s"}, {"description", "d"}});
  }
  EXPECT_TRUE(server_.wait_for(kHeartbeat, kHeld / 2) && server_.wait_for(kEvents, kHeld / 2))
      << "the server did not get all the calls at once";

  // While all of them are held, a cheap command answers and a timer fires. (No check before the
  // release may end the test: the held calls still answer into the harness.)
  const ipc::Reply answer = shared.call("answer_at_once");
  EXPECT_TRUE(answer.outcome == ipc::Outcome::Success && answer.value == true)
      << answer.value.dump();
  auto fired = std::make_shared<std::promise<void>>();
  auto timer = fired->get_future();
  ipc::Runtime::shared().after(1ms, [fired] { fired->set_value(); });
  EXPECT_EQ(timer.wait_for(kPrompt), std::future_status::ready) << "the timer did not fire";
  EXPECT_EQ(shared.replies().size(), 1u) << "a held call answered before its release";

  server_.release();
  ASSERT_TRUE(shared.wait_for_replies(kHeld + 1, kHold));
  for (const ipc::Reply& reply : shared.replies())
    EXPECT_EQ(reply.outcome, ipc::Outcome::Success) << reply.value.dump();
  EXPECT_EQ(server_.count(kHeartbeat) + server_.count(kEvents), kHeld);
}

}  // namespace
}  // namespace hx::test
