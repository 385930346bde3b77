#include "modules/vpn/tunnel_queue.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

#include "ipc/runtime.h"
#include "modules/vpn/vpn_state.h"

namespace hx::vpn {
namespace {

struct Queue {
  std::mutex mutex;
  std::deque<TunnelOperation> waiting;
  bool running = false;
};

Queue& queue() {
  static auto* instance = new Queue();
  return *instance;
}

void start(TunnelOperation operation);

// Called once per operation: lets the next one in, or marks the queue idle.
void operation_ended() {
  tunnel_operation_ended();
  TunnelOperation next;
  {
    auto& q = queue();
    std::lock_guard lock(q.mutex);
    if (q.waiting.empty()) {
      q.running = false;
      return;
    }
    next = std::move(q.waiting.front());
    q.waiting.pop_front();
  }
  start(std::move(next));
}

// Ends the operation when called, or when the last copy of `done` goes without being called.
class EndOnce {
 public:
  ~EndOnce() { end(); }
  void end() {
    if (!ended_.exchange(true)) operation_ended();
  }

 private:
  std::atomic<bool> ended_{false};
};

void start(TunnelOperation operation) {
  ipc::Runtime::shared().spawn_blocking([operation = std::move(operation)] {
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
  {
    auto& q = queue();
    std::lock_guard lock(q.mutex);
    if (q.running) {
      q.waiting.push_back(std::move(operation));
      return;
    }
    q.running = true;
  }
  start(std::move(operation));
}

}  // namespace hx::vpn
