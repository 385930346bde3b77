#pragma once
// A command body that answers later: it returns at once and finishes from whichever thread ends
// its work, so a command that waits on the network, a timer or a tool holds no task thread while
// it waits.
//
//   ipc::Deferred<IpInfo> get_ip_info() {
//     return ipc::on_blocking_pool([] { return lookup_public_ip(); });
//   }
//
// The registry answers a Deferred body from its `finish`; a body whose every `finish` is dropped
// without being called answers "Task failed: task was cancelled".

#include <chrono>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "ipc/runtime.h"

namespace hx::ipc {

template <class T>
class Deferred {
 public:
  using Result = std::expected<T, std::string>;
  using Finish = std::function<void(Result)>;

  explicit Deferred(std::function<void(Finish)> begin) : begin_(std::move(begin)) {}

  // Starts the work; `finish` is called at most once.
  void start(Finish finish) && { begin_(std::move(finish)); }

 private:
  std::function<void(Finish)> begin_;
};

template <class T>
struct IsExpected : std::false_type {};
template <class T>
struct IsExpected<std::expected<T, std::string>> : std::true_type {};

template <class R>
struct IsDeferred : std::false_type {};
template <class T>
struct IsDeferred<Deferred<T>> : std::true_type {};

// A job's result as a Deferred's result: a plain value (or none) or an expected as it is, and
// what it throws as "Task failed: " and the cause.
template <class T, class F>
[[nodiscard]] std::expected<T, std::string> guarded_result(F& job) {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
      job();
      return {};
    } else {
      return job();
    }
  } catch (...) {
    return std::unexpected(task_failed(std::current_exception()));
  }
}

// Runs `job` on the runtime's blocking pool and finishes with what it answers, or with
// "Task failed: " and what it threw. The one way for a command to wait: its task thread is free
// at once, and only a blocking-pool thread waits.
template <class F>
auto on_blocking_pool(F job, Runtime& runtime = Runtime::shared()) {
  using R = std::invoke_result_t<F>;
  using T = typename std::conditional_t<IsExpected<R>::value, R,
                                        std::expected<R, std::string>>::value_type;
  return Deferred<T>([job = std::move(job), &runtime](typename Deferred<T>::Finish finish) mutable {
    runtime.spawn_blocking([job = std::move(job), finish = std::move(finish)]() mutable {
      finish(guarded_result<T>(job));
    });
  });
}

}  // namespace hx::ipc
