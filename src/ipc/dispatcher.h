#pragma once
// Routes each command message to its registered body and sends exactly one reply.

#include <memory>

#include "ipc/registry.h"
#include "ipc/reply.h"
#include "ipc/runtime.h"

namespace hx::ipc {

// "command {name} not found", the name exactly as sent.
std::string command_not_found(std::string_view name);

class Dispatcher {
 public:
  Dispatcher(const Registry& registry, Runtime& runtime) : registry_(registry), runtime_(runtime) {}

  // Synchronous commands answer before this returns; asynchronous ones answer from their task.
  // A body that throws answers a failure text instead of ending the process.
  void invoke(Message message) const;

 private:
  void start_deferred(const Registry::Entry& entry, std::shared_ptr<Message> message) const;

  const Registry& registry_;
  Runtime& runtime_;
};

}  // namespace hx::ipc
