#include "ipc/event_bus.h"

#include <vector>

namespace hx::ipc {

std::uint64_t EventBus::subscribe(Listener listener) {
  std::lock_guard lock(mutex_);
  auto id = next_id_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void EventBus::unsubscribe(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

void EventBus::emit(const std::string& event, const Json& payload) {
  // Listeners run outside the lock so that one may unsubscribe or emit in turn.
  std::vector<Listener> current;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, listener] : listeners_) current.push_back(listener);
  }
  for (const auto& listener : current) {
    try {
      listener(event, payload);
    } catch (...) {
      // One broken page channel must not silence the others.
    }
  }
}

EventBus& event_bus() {
  static EventBus* bus = new EventBus();
  return *bus;
}

}  // namespace hx::ipc
