#pragma once
// The shared asynchronous runtime: one pool for command tasks and timers, and a separate pool
// for jobs that block on outside tools, so a slow tool never starves the command tasks.

#include <chrono>
#include <exception>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

namespace hx::ipc {

template <class T>
struct IsExpected : std::false_type {};
template <class T>
struct IsExpected<std::expected<T, std::string>> : std::true_type {};

// "Task failed: " and what ended the job.
std::string task_failed(const std::exception_ptr& failure);

class Runtime {
 public:
  Runtime(unsigned task_threads, unsigned blocking_threads);
  ~Runtime();  // stops both pools and joins their threads
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The process-wide runtime, created on first use and never destroyed, so detached tasks
  // may outlive main without touching a dead pool.
  static Runtime& shared();

  // Runs `task` on a worker thread. The caller guarantees it does not throw.
  void spawn(std::function<void()> task);
  // Runs `job` on the blocking pool without waiting for it. The caller guarantees it does not
  // throw.
  void spawn_blocking(std::function<void()> job) { post_blocking(std::move(job)); }
  // Runs `task` on a worker thread once `delay` has passed; no thread waits meanwhile. The caller
  // guarantees it does not throw.
  void after(std::chrono::milliseconds delay, std::function<void()> task);

  // Runs `job` on the blocking pool and waits for it. A job that throws or is dropped answers
  // "Task failed: " and the cause; otherwise the job's own result is the result.
  template <class F>
  auto run_blocking(F job) {
    using R = std::invoke_result_t<F>;
    using Out = std::conditional_t<IsExpected<R>::value, R, std::expected<R, std::string>>;
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    post_blocking([promise, job = std::move(job)]() mutable {
      try {
        if constexpr (std::is_void_v<R>) {
          job();
          promise->set_value();
        } else {
          promise->set_value(job());
        }
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    });
    try {
      if constexpr (std::is_void_v<R>) {
        future.get();
        return Out{};
      } else {
        return Out(future.get());
      }
    } catch (...) {
      return Out(std::unexpected(task_failed(std::current_exception())));
    }
  }

 private:
  void post_blocking(std::function<void()> job);

  struct Pools;
  friend struct RuntimePools;  // ipc/runtime_pools.h
  std::unique_ptr<Pools> pools_;
};

}  // namespace hx::ipc
