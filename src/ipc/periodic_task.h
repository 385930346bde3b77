#pragma once
// A background task that runs one job again and again with a wait between runs, on the shared
// runtime: the wait is a timer on a strand of the task pool, so no thread waits through it, and
// each run goes to the blocking pool, so a slow run holds neither a task thread nor the strand.
// A run never overlaps the next one: the timer is set again only when a run has finished.
//
//   static auto* task = new ipc::PeriodicTask({.run = [] { check(); return true; },
//                                               .interval = [] { return 30s; },
//                                               .report = [](std::string_view what) { ... }});
//   task->start();
//
// Every start opens a new generation. A run asked for by an older one never starts, and what an
// older run answers is dropped, so a stop followed by a start never lets the old task go on.

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

namespace hx::ipc {

class Runtime;

class PeriodicTask {
 public:
  enum class Cadence {
    kAfterEachRun,  // the wait counts from the end of a run
    kFixedRate,     // runs start one wait apart; one that is late (a long run) starts at once
  };
  struct Job {
    // One run, on the blocking pool; false ends the task as a stop would. The first run of each
    // start comes at once.
    std::function<bool()> run;
    // The wait before the next run, asked after each run. It must not throw.
    std::function<std::chrono::milliseconds()> interval;
    // What escaped a run: its message, or "unknown error". The task goes on.
    std::function<void(std::string_view)> report;
    Cadence cadence = Cadence::kAfterEachRun;
  };

  // On the process-wide runtime, which is created when the task first starts.
  explicit PeriodicTask(Job job);
  PeriodicTask(Job job, Runtime& runtime);
  // Stops the task; a run under way finishes on its own.
  ~PeriodicTask();
  PeriodicTask(const PeriodicTask&) = delete;
  PeriodicTask& operator=(const PeriodicTask&) = delete;

  // True when it switched the task on, false when it was on already. A start while a stopped
  // task's loop has not yet ended takes that loop up instead of starting another. Never waits.
  bool start();
  // Switches the task off; a loop waiting between runs ends at once, one in a run when the run
  // has finished. Never waits.
  void stop();
  // Whether the task is switched on.
  bool started() const;
  // Whether its loop still runs: true from a start until the loop has ended, which may be after
  // a stop while a run finishes. Once false, the job is not called again until the next start.
  bool alive() const;

 private:
  struct State;
  class Loop;
  std::shared_ptr<State> state_;
};

}  // namespace hx::ipc
