#pragma once
// The shared asynchronous runtime: one pool for command tasks and timers, and a separate pool
// for jobs that wait (a tool, a network exchange, a file walk), so a slow job never starves the
// command tasks. Nothing waits on a job here: a command hands its wait over with
// ipc::on_blocking_pool (ipc/deferred.h) and answers when the job ends.

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace hx::ipc {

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

 private:
  void post_blocking(std::function<void()> job);

  struct Pools;
  friend struct RuntimePools;  // ipc/runtime_pools.h
  std::unique_ptr<Pools> pools_;
};

}  // namespace hx::ipc
