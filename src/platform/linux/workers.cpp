#include "platform/workers.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process_context.h"
#include "platform/usable_cores.h"

namespace hx::platform {
namespace {

class WorkerThreads {
 public:
  bool start(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    // Each idle thread takes one queued job; a job beyond those needs a thread of its own.
    if (idle_ <= jobs_.size() && threads_.size() < kMostWorkerThreads) {
      try {
        threads_.emplace_back([this] { serve(); });
      } catch (const std::exception&) {
        // The system has no thread to spare: the job waits for one of the threads there are.
      }
    }
    if (threads_.empty()) return false;
    jobs_.push_back(std::move(job));
    queued_.notify_one();
    return true;
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      queued_.wait(lock, [this] { return !jobs_.empty(); });
      --idle_;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      try {
        job();
      } catch (...) {
        // A job must not throw; should one, the thread serves on.
      }
      job = nullptr;  // what the job held goes now, not when the next one comes
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;  // never joined: the set lives as long as the process
  std::size_t idle_ = 0;
};

std::atomic<WorkerThreads*> current_set{nullptr};

WorkerThreads& worker_threads() {
  static std::once_flag made;
  std::call_once(made, [] {
    current_set.store(new WorkerThreads);
    // A forked child has only the thread that forked: the parent's threads are not there, and
    // the set's lock may have been held by one of them. The child starts a set of its own and
    // leaves the parent's untouched.
    ::pthread_atfork(nullptr, nullptr, [] { current_set.store(new WorkerThreads); });
  });
  return *current_set.load();
}

// What the caller of run_on_workers waits for.
struct Fanout {
  std::mutex mutex;
  std::condition_variable ended;
  unsigned running = 0;
  bool closed = false;  // job(0) has returned: no further job begins
  std::exception_ptr failure;
};

}  // namespace

unsigned worker_count_of(std::optional<std::string_view> variable, unsigned usable_cores,
                         unsigned requested) {
  unsigned count = std::clamp(usable_cores, 1u, kMostWorkers);
  if (variable) {
    unsigned asked = 0;
    const char* end = variable->data() + variable->size();
    const auto [stop, error] = std::from_chars(variable->data(), end, asked);
    if (error == std::errc() && stop == end && asked > 0) count = std::min(count, asked);
  }
  if (requested > 0) count = std::min(count, requested);
  return count;
}

unsigned worker_count(unsigned requested) {
  const auto variable = environment_value("HALVORIX_WORKERS");
  return worker_count_of(variable ? std::optional<std::string_view>(*variable) : std::nullopt,
                         usable_core_count(), requested);
}

bool start_on_worker_thread(std::function<void()> job) {
  return worker_threads().start(std::move(job));
}

void run_on_workers(unsigned workers, const std::function<void(unsigned worker)>& job) {
  auto fanout = std::make_shared<Fanout>();
  for (unsigned worker = 1; worker < workers; ++worker) {
    // `job` is reached only by a job that begins before the caller stops waiting.
    const bool started = start_on_worker_thread([fanout, &job, worker] {
      {
        std::lock_guard lock(fanout->mutex);
        if (fanout->closed) return;
        ++fanout->running;
      }
      std::exception_ptr failure;
      try {
        job(worker);
      } catch (...) {
        failure = std::current_exception();
      }
      std::lock_guard lock(fanout->mutex);
      if (failure && !fanout->failure) fanout->failure = failure;
      if (--fanout->running == 0) fanout->ended.notify_all();
    });
    if (!started) break;
  }
  std::exception_ptr own;
  try {
    job(0);
  } catch (...) {
    own = std::current_exception();
  }
  std::unique_lock lock(fanout->mutex);
  fanout->closed = true;
  fanout->ended.wait(lock, [&] { return fanout->running == 0; });
  if (own) std::rethrow_exception(own);
  if (fanout->failure) std::rethrow_exception(fanout->failure);
}

}  // namespace hx::platform
