/*
 * Stores the command table and supplies the reply channels for deferred bodies. send_once guards a
 * channel against a second reply, while wait_for_reply blocks on a future until the started body
 * answers. The table has no lock, so registration must not overlap with lookups from other
 * threads.
 */
#include "ipc/registry.h"

#include <atomic>
#include <future>
#include <memory>

namespace hx::ipc {
namespace detail {
namespace {

class SendOnce {
 public:
  explicit SendOnce(std::function<void(Reply)> send) : send_(std::move(send)) {}
  ~SendOnce() {
    if (sent_) return;
    try {
      send_(Reply::failure("Task failed: task was cancelled"));
    } catch (...) {
      // A shell that cannot deliver a reply has nobody left to tell.
    }
  }
  SendOnce(const SendOnce&) = delete;
  SendOnce& operator=(const SendOnce&) = delete;

  void send(Reply reply) {
    // The atomic exchange lets one of several racing senders through. The flag is set before
    // sending, so a throwing channel is not tried again by the destructor.
    if (sent_.exchange(true)) return;
    send_(std::move(reply));
  }

 private:
  std::function<void(Reply)> send_;
  std::atomic<bool> sent_{false};
};

}  // namespace

std::function<void(Reply)> send_once(std::function<void(Reply)> send) {
  auto once = std::make_shared<SendOnce>(std::move(send));
  return [once](Reply reply) { once->send(std::move(reply)); };
}

Reply wait_for_reply(const Start& start, const Json& args) {
  // Shared because std::function needs a copyable callable and a promise can only be moved.
  auto promise = std::make_shared<std::promise<Reply>>();
  auto reply = promise->get_future();
  start(args, [promise](Reply r) { promise->set_value(std::move(r)); });
  return reply.get();
}

}  // namespace detail

const Registry::Entry* Registry::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<CommandInfo> Registry::commands() const {
  std::vector<CommandInfo> out;
  out.reserve(entries_.size());
  for (const auto& [name, entry] : entries_) out.push_back(entry.info);
  return out;
}

void Registry::insert(Entry entry) {
  auto name = entry.info.name;
  if (!entries_.emplace(name, std::move(entry)).second)
    throw std::logic_error("command " + name + " is registered twice");
}

}  // namespace hx::ipc
