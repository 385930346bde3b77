/*
 * Sends commands through a dispatcher and collects the replies in one list, guarded by a mutex and
 * announced by a condition variable. The blocking helpers build on that: call() sends and waits
 * for the list to grow, and success() and failure() interpret what it returns. The table and gate
 * helpers further down drive a harness from outside. Replies are written into the harness itself,
 * so it must not be destroyed while one is outstanding.
 */
#include "support/dispatch_harness.h"

#include <gtest/gtest.h>

#include <future>

namespace hx::test {

DispatchHarness::DispatchHarness(const ipc::Registry& registry)
    : own_runtime_(std::make_unique<ipc::Runtime>(4, 4)), dispatcher_(registry, *own_runtime_) {}

DispatchHarness::DispatchHarness(const ipc::Registry& registry, ipc::Runtime& runtime)
    : dispatcher_(registry, runtime) {}

void DispatchHarness::send(const std::string& command, ipc::Json args) {
  // The reply may arrive on a runtime thread, so it is stored under the lock before any waiter is
  // woken.
  dispatcher_.invoke({command, std::move(args), [this](ipc::Reply reply) {
                        std::lock_guard lock(mutex_);
                        replies_.push_back(std::move(reply));
                        arrived_.notify_all();
                      }});
}

ipc::Reply DispatchHarness::call(const std::string& command, ipc::Json args) {
  std::size_t before;
  {
    std::lock_guard lock(mutex_);
    // Counted before sending, since a reply may come before send() returns. The count is also the
    // index of the new reply, which holds only while no earlier command is still unanswered.
    before = replies_.size();
  }
  send(command, std::move(args));
  // Generous: a loaded machine may be slow, and a reply arriving after the harness is gone would
  // write into freed memory.
  if (!wait_for_replies(before + 1, std::chrono::minutes(2)))
    return ipc::Reply::failure("<no reply>");
  std::lock_guard lock(mutex_);
  return replies_[before];
}

std::vector<ipc::Reply> DispatchHarness::replies() const {
  std::lock_guard lock(mutex_);
  return replies_;
}

bool DispatchHarness::wait_for_replies(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // The count is tested before sleeping, so replies that are already there are not missed.
  return arrived_.wait_for(lock, limit, [&] { return replies_.size() >= count; });
}

ipc::Json DispatchHarness::success(const std::string& command, ipc::Json args) {
  auto reply = call(command, std::move(args));
  EXPECT_EQ(reply.outcome, ipc::Outcome::Success) << command << ": " << reply.value.dump();
  return reply.value;
}

std::string DispatchHarness::failure(const std::string& command, ipc::Json args) {
  return failure_text(call(command, std::move(args)));
}

std::string failure_text(const ipc::Reply& reply) {
  // The notes stand in angle brackets so that a comparison with the expected text fails and shows
  // what came instead.
  if (reply.outcome != ipc::Outcome::Failure) return "<success: " + reply.value.dump() + ">";
  if (!reply.value.is_string()) return "<failure value: " + reply.value.dump() + ">";
  return reply.value.get<std::string>();
}

void expect_bound_cases(DispatchHarness& harness, std::span<const BoundCase> cases,
                        const std::function<ipc::Json()>& state) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + (c.refused_key ? c.refused_key : "accepted"));
    const ipc::Json before = state();
    const auto reply = harness.call(c.command, c.args);
    if (!c.refused_key) {
      EXPECT_EQ(reply.outcome, ipc::Outcome::Success) << c.command << ": " << failure_text(reply);
      // An accepted call may change the state, so only refused ones are compared with the
      // snapshot.
      continue;
    }
    EXPECT_EQ(failure_text(reply), "invalid args `" + std::string(c.refused_key) +
                                       "` for command `" + c.command + "`: " + c.reason);
    EXPECT_EQ(state(), before) << c.command;
  }
}

HeldCall call_while_held(const ipc::Registry& registry, CallGate& gate, const std::string& command,
                         ipc::Json args) {
  using namespace std::chrono_literals;
  // With a single task thread, a command that blocks it would also keep the timer below from
  // firing.
  ipc::Runtime runtime(1, 2);
  HeldCall held{false, ipc::Reply::failure("<no reply>")};
  DispatchHarness harness(registry, runtime);
  // Closed before sending, or the call could pass the gate before it is held.
  gate.close();
  harness.send(command, std::move(args));
  if (gate.wait_for_held(1, 10s)) {
    // The timer's callback shares ownership of the promise, because it may still fire after the
    // wait here has given up.
    auto fired = std::make_shared<std::promise<void>>();
    auto timer = fired->get_future();
    runtime.after(1ms, [fired] { fired->set_value(); });
    held.task_thread_free = timer.wait_for(10s) == std::future_status::ready;
  } else {
    ADD_FAILURE() << command << " never reached the gate";
  }
  // Opened on both paths: a call still held at the gate could not reply.
  gate.open();
  // No return before the reply: it would be written into the harness after its end.
  if (harness.wait_for_replies(1, 2min)) held.reply = harness.replies().front();
  return held;
}

}  // namespace hx::test
