#pragma once
// The runtime's pools themselves, for the few files of the command machinery that wait on them
// with Asio's own timers and strands. Everything else goes through ipc/runtime.h, which names no
// Asio type, so that its users do not compile Asio.

#include <asio/any_io_executor.hpp>
#include <asio/thread_pool.hpp>

#include "ipc/runtime.h"

namespace hx::ipc {

struct Runtime::Pools {
  Pools(unsigned tasks, unsigned blocking) : task_pool(tasks), blocking_pool(blocking) {}
  asio::thread_pool task_pool;
  asio::thread_pool blocking_pool;
};

struct RuntimePools {
  // The executor that timers of long-running tasks wait on.
  static asio::any_io_executor task_executor(Runtime& runtime) {
    return runtime.pools_->task_pool.get_executor();
  }
};

}  // namespace hx::ipc
