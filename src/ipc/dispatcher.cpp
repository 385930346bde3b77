#include "ipc/dispatcher.h"

#include <atomic>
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

// Sends the reply of a shell message, once; a shell that cannot deliver it has nobody left to
// tell.
auto reply_once(std::shared_ptr<Message> message) {
  auto sent = std::make_shared<std::atomic<bool>>(false);
  return [message = std::move(message), sent](Reply reply) {
    if (sent->exchange(true)) return;
    try {
      message->reply(std::move(reply));
    } catch (...) {
    }
  };
}

}  // namespace

std::string command_not_found(std::string_view name) {
  return fmt::format("command {} not found", name);
}

// The task only starts the body; the body's own work sends the reply when it ends.
void Dispatcher::start_deferred(const Registry::Entry& entry,
                                std::shared_ptr<Message> message) const {
  runtime_.spawn([entry, message] {
    auto send = reply_once(message);
    try {
      entry.start(message->args, send);
    } catch (const std::exception& e) {
      send(Reply::failure(fmt::format("command {} failed: {}", entry.info.name, e.what())));
    } catch (...) {
      send(Reply::failure(fmt::format("command {} failed: unknown error", entry.info.name)));
    }
  });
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
  if (entry->start) {
    start_deferred(*entry, std::move(owned));
    return;
  }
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
