#include "ipc/dispatcher.h"

#include <memory>

#include <fmt/format.h>

namespace hx::ipc {
namespace {

// The exception boundary of every command: whatever escapes a body becomes its reply.
Reply run_guarded(const Registry::Entry& entry, const Json& args) {
  try {
    return entry.run(args);
  } catch (const std::exception& e) {
    return Reply::failure(fmt::format("command {} failed: {}", entry.info.name, e.what()));
  } catch (...) {
    return Reply::failure(fmt::format("command {} failed: unknown error", entry.info.name));
  }
}

}  // namespace

std::string command_not_found(std::string_view name) {
  return fmt::format("command {} not found", name);
}

void Dispatcher::invoke(Message message) const {
  const Registry::Entry* entry = registry_.find(message.command);
  if (!entry) {
    message.reply(Reply::failure(command_not_found(message.command)));
    return;
  }
  if (entry->info.mode != Mode::Async) {
    message.reply(run_guarded(*entry, message.args));
    return;
  }
  auto owned = std::make_shared<Message>(std::move(message));
  // The task owns a copy of its entry: the registry may be gone before a queued task runs.
  runtime_.spawn([entry = *entry, owned] {
    Reply reply = run_guarded(entry, owned->args);
    try {
      owned->reply(std::move(reply));
    } catch (...) {
      // A shell that cannot deliver a reply has nobody left to tell.
    }
  });
}

}  // namespace hx::ipc
