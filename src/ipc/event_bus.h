#pragma once
// Events pushed from the back end to the pages ("security-event", "agent-stream", ...). Any
// thread may emit; every shell subscribes once and forwards to its pages.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "ipc/json.h"

namespace hx::ipc {

class EventBus {
 public:
  using Listener = std::function<void(const std::string& event, const Json& payload)>;

  std::uint64_t subscribe(Listener listener);
  void unsubscribe(std::uint64_t id);
  // Calls every listener on the emitting thread; a listener that throws does not stop the
  // others.
  void emit(const std::string& event, const Json& payload);

 private:
  std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Listener> listeners_;
};

// The process-wide bus.
EventBus& event_bus();

}  // namespace hx::ipc
