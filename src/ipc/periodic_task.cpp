#include "ipc/periodic_task.h"

#include <cstdint>
#include <exception>
#include <mutex>
#include <utility>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include "ipc/runtime_pools.h"

namespace hx::ipc {

// What the task and its loop share. The loop holds it too, so a task destroyed while a run is
// under way leaves nothing dangling.
struct PeriodicTask::State {
  State(Job job, Runtime* runtime) : job(std::move(job)), runtime(runtime) {}

  Runtime& pools() const { return runtime ? *runtime : Runtime::shared(); }
  bool is_current(std::uint64_t of) {
    std::lock_guard lock(mutex);
    return started && generation == of;
  }

  const Job job;
  Runtime* const runtime;  // none: the process-wide one
  std::mutex mutex;
  bool started = false;
  std::uint64_t generation = 0;  // of the last start
  bool looping = false;          // a loop serves the task
  std::weak_ptr<Loop> loop;      // for waking it; kept alive by its pending wait or run
};

// The chain of waits and runs that serves the task, one generation after another. Its timer is
// touched only on its strand.
class PeriodicTask::Loop : public std::enable_shared_from_this<Loop> {
 public:
  Loop(std::shared_ptr<State> state, std::uint64_t generation)
      : state_(std::move(state)),
        strand_(asio::make_strand(RuntimePools::task_executor(state_->pools()))),
        timer_(strand_),
        generation_(generation) {}

  void begin() {
    asio::post(strand_, [self = shared_from_this()] { self->run(); });
  }
  // Cuts the wait short if the loop still serves `stopped`.
  void wake(std::uint64_t stopped) {
    asio::post(strand_, [self = shared_from_this(), stopped] {
      if (self->generation_ == stopped) self->timer_.cancel();
    });
  }

 private:
  enum class Next { kEnd, kSame, kNewGeneration };

  // Where the loop goes once a wait or a run is over. `ended`: the run asked the task to end.
  Next next(bool ended) {
    auto& s = *state_;
    std::lock_guard lock(s.mutex);
    if (s.started && s.generation != generation_) {
      generation_ = s.generation;
      fresh_ = true;
      return Next::kNewGeneration;
    }
    if (s.started && !ended) return Next::kSame;
    s.started = false;  // the current generation ended by its run, or already stopped
    s.looping = false;
    return Next::kEnd;
  }

  void run() {
    state_->pools().spawn_blocking([self = shared_from_this(), generation = generation_] {
      const bool go_on = self->run_guarded(generation);
      asio::post(self->strand_, [self, go_on] { self->ran(go_on); });
    });
  }

  // On the blocking pool: the job's exception boundary. A run of a generation that is no longer
  // the one asked for does not start.
  bool run_guarded(std::uint64_t generation) const {
    if (!state_->is_current(generation)) return true;
    const Job& job = state_->job;
    try {
      return job.run();
    } catch (const std::exception& e) {
      job.report(e.what());
    } catch (...) {
      job.report("unknown error");
    }
    return true;
  }

  void ran(bool go_on) {
    switch (next(!go_on)) {
      case Next::kEnd:
        return;
      case Next::kNewGeneration:
        return run();
      case Next::kSame:
        return wait();
    }
  }

  void waited() {
    if (next(false) != Next::kEnd) run();
  }

  void wait() {
    const auto interval = state_->job.interval();
    const bool from_now = fresh_ || state_->job.cadence == Cadence::kAfterEachRun;
    deadline_ = (from_now ? std::chrono::steady_clock::now() : deadline_) + interval;
    fresh_ = false;
    timer_.expires_at(deadline_);
    timer_.async_wait([self = shared_from_this()](const asio::error_code&) { self->waited(); });
  }

  const std::shared_ptr<State> state_;
  asio::strand<asio::any_io_executor> strand_;
  asio::steady_timer timer_;
  std::uint64_t generation_;
  std::chrono::steady_clock::time_point deadline_;
  bool fresh_ = true;  // no deadline yet in this generation: the first wait counts from now
};

PeriodicTask::PeriodicTask(Job job) : state_(std::make_shared<State>(std::move(job), nullptr)) {}

PeriodicTask::PeriodicTask(Job job, Runtime& runtime)
    : state_(std::make_shared<State>(std::move(job), &runtime)) {}

PeriodicTask::~PeriodicTask() {
  stop();
}

bool PeriodicTask::start() {
  std::shared_ptr<Loop> spawned;
  {
    auto& s = *state_;
    std::lock_guard lock(s.mutex);
    if (s.started) return false;
    s.started = true;
    ++s.generation;
    // A loop still alive notices the new generation when its wait or run is over.
    if (s.looping) return true;
    spawned = std::make_shared<Loop>(state_, s.generation);
    s.loop = spawned;
    s.looping = true;
  }
  spawned->begin();
  return true;
}

void PeriodicTask::stop() {
  std::shared_ptr<Loop> loop;
  std::uint64_t generation = 0;
  {
    auto& s = *state_;
    std::lock_guard lock(s.mutex);
    s.started = false;
    generation = s.generation;
    if (s.looping) loop = s.loop.lock();
  }
  if (loop) loop->wake(generation);
}

bool PeriodicTask::started() const {
  std::lock_guard lock(state_->mutex);
  return state_->started;
}

bool PeriodicTask::alive() const {
  std::lock_guard lock(state_->mutex);
  return state_->looping;
}

}  // namespace hx::ipc
