/*
 * Passes a single running slot from one tunnel operation to the next. An operation queued while
 * the slot is free takes it and starts; otherwise it waits, and the end of the one before it
 * starts it.
 */
#include "modules/vpn/tunnel_queue.h"

#include <atomic>
#include <deque>
#include <memory>
#include <optional>

#include "core/state/guarded.h"
#include "ipc/runtime.h"
#include "modules/vpn/vpn_state.h"

namespace hx::vpn {
namespace {

struct Queue {
  std::deque<TunnelOperation> waiting;
  bool running = false;
};

core::Guarded<Queue>& queue() {
  static auto* store = new core::Guarded<Queue>;
  return *store;
}

void start(TunnelOperation operation);

// Called once per operation: lets the next one in, or marks the queue idle.
void operation_ended() {
  // The next operation was already counted when it was queued, so the pending count does not touch
  // zero between two operations.
  tunnel_operation_ended();
  std::optional<TunnelOperation> next =
      queue().with([](Queue& q) -> std::optional<TunnelOperation> {
        if (q.waiting.empty()) {
          q.running = false;
          return std::nullopt;
        }
        // The running flag stays true during the handover, so an operation queued before start()
        // is reached waits its turn.
        TunnelOperation front = std::move(q.waiting.front());
        q.waiting.pop_front();
        return front;
      });
  if (next) start(std::move(*next));
}

// Ends the operation when called, or when the last copy of `done` goes without being called.
class EndOnce {
 public:
  ~EndOnce() { end(); }
  void end() {
    // Only the first exchange sees false, so a call of done followed by the destructor advances
    // the queue once.
    if (!ended_.exchange(true)) operation_ended();
  }

 private:
  std::atomic<bool> ended_{false};
};

void start(TunnelOperation operation) {
  ipc::Runtime::shared().spawn_blocking([operation = std::move(operation)] {
    // Made outside the try so that the handler can still end an operation that threw.
    auto once = std::make_shared<EndOnce>();
    try {
      operation([once] { once->end(); });
    } catch (...) {
      once->end();
    }
  });
}

}  // namespace

void queue_tunnel_operation(TunnelOperation operation) {
  tunnel_operation_queued();
  const bool started_now = queue().with([&operation](Queue& q) {
    if (q.running) {
      q.waiting.push_back(std::move(operation));
      return false;
    }
    q.running = true;
    return true;
  });
  if (started_now) start(std::move(operation));
}

}  // namespace hx::vpn
