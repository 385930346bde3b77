#pragma once
// Drives the real dispatcher in tests and collects every reply it sends.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fakes/call_gate.h"
#include "ipc/dispatcher.h"

namespace hx::test {

class DispatchHarness {
 public:
  // Asynchronous commands run on a small runtime of the harness's own.
  explicit DispatchHarness(const ipc::Registry& registry);
  // ... or on `runtime`, which must outlive every reply.
  DispatchHarness(const ipc::Registry& registry, ipc::Runtime& runtime);

  // Sends one message; returns at once for asynchronous commands.
  void send(const std::string& command, ipc::Json args = ipc::Json::object());
  // Sends one message and waits for its reply (up to two minutes).
  ipc::Reply call(const std::string& command, ipc::Json args = ipc::Json::object());
  // The value of a command that must succeed; a failure fails the test, naming the command.
  ipc::Json success(const std::string& command, ipc::Json args = ipc::Json::object());
  // The failure text of a command that must fail (a note in its place when it succeeded).
  std::string failure(const std::string& command, ipc::Json args = ipc::Json::object());
  // The replies received so far, in arrival order.
  std::vector<ipc::Reply> replies() const;
  // Waits until `count` replies have arrived; false when they did not arrive in time.
  bool wait_for_replies(std::size_t count,
                        std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  std::unique_ptr<ipc::Runtime> own_runtime_;
  ipc::Dispatcher dispatcher_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<ipc::Reply> replies_;
};

// The failure text of a reply, or a note that it was no failure text.
std::string failure_text(const ipc::Reply& reply);

// One call of a table of argument bounds: accepted, or refused by the reader of one key.
struct BoundCase {
  std::string command;
  ipc::Json args;
  const char* refused_key;  // nullptr: accepted
  std::string reason;       // the reader's, e.g. "longer than 4096 bytes"
};

// Calls each case: an accepted one must succeed; a refused one must answer the dispatcher's
// text naming the key and leave `state()` as it was.
void expect_bound_cases(DispatchHarness& harness, std::span<const BoundCase> cases,
                        const std::function<ipc::Json()>& state);

// An asynchronous command sent while what it waits on holds it at `gate`, on a runtime of one
// task thread: whether that thread stayed free (a timer of the runtime fired while the call was
// held), and the command's reply once the gate was opened.
struct HeldCall {
  bool task_thread_free = false;
  ipc::Reply reply;
};
HeldCall call_while_held(const ipc::Registry& registry, CallGate& gate, const std::string& command,
                         ipc::Json args = ipc::Json::object());

}  // namespace hx::test
