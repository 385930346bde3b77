#include "ipc/runtime.h"

#include <algorithm>
#include <future>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include "ipc/runtime_pools.h"
#include "platform/usable_cores.h"

namespace hx::ipc {

std::string task_failed(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::future_error&) {
    return "Task failed: task was cancelled";
  } catch (const std::exception& e) {
    return std::string("Task failed: task panicked with message \"") + e.what() + "\"";
  } catch (...) {
    return "Task failed: task panicked";
  }
}

Runtime::Runtime(unsigned task_threads, unsigned blocking_threads)
    : pools_(std::make_unique<Pools>(std::max(1u, task_threads), std::max(1u, blocking_threads))) {}

Runtime::~Runtime() {
  pools_->task_pool.stop();
  pools_->blocking_pool.stop();
  pools_->task_pool.join();
  pools_->blocking_pool.join();
}

Runtime& Runtime::shared() {
  // No task waits on its thread (waits go to the blocking pool); the pool is still wider than
  // the core count, so that bodies that compute for a while leave threads for timers.
  static Runtime* runtime = new Runtime(std::max(8u, 2 * platform::usable_core_count()), 16);
  return *runtime;
}

void Runtime::spawn(std::function<void()> task) {
  asio::post(pools_->task_pool, std::move(task));
}

void Runtime::after(std::chrono::milliseconds delay, std::function<void()> task) {
  auto timer = std::make_shared<asio::steady_timer>(pools_->task_pool, delay);
  // The handler keeps its timer alive until it has run.
  timer->async_wait([timer, task = std::move(task)](const std::error_code&) { task(); });
}

void Runtime::post_blocking(std::function<void()> job) {
  asio::post(pools_->blocking_pool, std::move(job));
}

}  // namespace hx::ipc
