// The periodic task: start, stop and restart; generations, so that a run asked for before a stop
// never runs after it; exceptions; and runs that block without holding a task thread.
//
// Several tests use a runtime with one blocking thread and queue a probe job behind a run: the
// probe runs after every job queued before it, so what it sees is exact, not a race.

#include "ipc/periodic_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ipc/runtime.h"

namespace hx::ipc {
namespace {

using namespace std::chrono_literals;

// Polls until `done` holds; a hang detector, not a measure of time.
template <class F>
bool eventually(F done) {
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A job that counts its runs and keeps what was reported; `body` decides what a run does.
class CountedJob {
 public:
  explicit CountedJob(
      std::function<bool(int run)> body = [](int) { return true; },
      std::chrono::milliseconds interval = 1h)
      : body_(std::move(body)), interval_(interval) {}

  PeriodicTask::Job job() {
    return {.run = [this] { return body_(++runs_); },
            .interval = [this] { return interval_; },
            .report =
                [this](std::string_view what) {
                  std::lock_guard lock(mutex_);
                  reports_.emplace_back(what);
                }};
  }
  int runs() const { return runs_; }
  std::vector<std::string> reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  std::function<bool(int)> body_;
  std::chrono::milliseconds interval_;
  std::atomic<int> runs_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> reports_;
};

// How many runs a probe queued now on the blocking pool sees, once the jobs before it are done.
std::future<int> probe(Runtime& runtime, const CountedJob& counted) {
  auto seen = std::make_shared<std::promise<int>>();
  runtime.spawn_blocking([seen, &counted] { seen->set_value(counted.runs()); });
  return seen->get_future();
}

// Waits until the one task thread has run what was posted to it before, so that a task's first
// run has been queued on the blocking pool.
void drain_task_thread(Runtime& runtime) {
  std::promise<void> drained;
  runtime.spawn([&] { drained.set_value(); });
  drained.get_future().wait();
}

// Stops the task and waits for its loop to end, so that nothing runs after the test.
void end(PeriodicTask& task) {
  task.stop();
  ASSERT_TRUE(eventually([&] { return !task.alive(); }));
}

TEST(PeriodicTask, StartsStopsAndRestarts) {
  enum Step { kStart, kStop };
  const struct {
    const char* label;
    std::vector<Step> steps;
    std::vector<bool> starts;  // what each start answered
    bool started;
  } cases[] = {
      {"a start", {kStart}, {true}, true},
      {"a second start takes up the first", {kStart, kStart}, {true, false}, true},
      {"a stop while off", {kStop}, {}, false},
      {"a stop", {kStart, kStop}, {true}, false},
      {"a start after a stop", {kStart, kStop, kStart}, {true, true}, true},
      {"stops and starts in turn",
       {kStart, kStop, kStart, kStop, kStop, kStart},
       {true, true, true},
       true},
      {"a stop after a restart", {kStart, kStop, kStart, kStop}, {true, true}, false},
  };
  Runtime runtime(2, 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CountedJob counted;
    PeriodicTask task(counted.job(), runtime);
    std::vector<bool> starts;
    for (Step step : c.steps) {
      if (step == kStart) starts.push_back(task.start());
      if (step == kStop) task.stop();
    }
    EXPECT_EQ(starts, c.starts);
    EXPECT_EQ(task.started(), c.started);
    EXPECT_TRUE(eventually([&] { return task.alive() == c.started; }));
    if (c.started) {
      EXPECT_TRUE(eventually([&] { return counted.runs() >= 1; }));
    }
    end(task);
  }
}

TEST(PeriodicTask, RunsAgainAfterEachIntervalUntilARunEndsIt) {
  Runtime runtime(1, 1);
  CountedJob counted([](int run) { return run < 3; }, 1ms);
  PeriodicTask task(counted.job(), runtime);
  ASSERT_TRUE(task.start());
  ASSERT_TRUE(eventually([&] { return !task.alive(); }));
  EXPECT_FALSE(task.started()) << "a run that answers false stops the task";
  EXPECT_EQ(counted.runs(), 3);
  ASSERT_TRUE(task.start()) << "and a new start runs it again";
  EXPECT_TRUE(eventually([&] { return counted.runs() == 4; }));
  end(task);
}

// The second run outlasts the wait that follows it. At a fixed rate the third run was due before
// the second ended and starts at once; counted from the end of each run it waits a whole interval.
TEST(PeriodicTask, AfterARunLongerThanTheWaitAFixedRateStartsTheNextAtOnce) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kWait = 1s;
  const struct {
    const char* label;
    PeriodicTask::Cadence cadence;
    bool at_once;
  } cases[] = {
      {"at a fixed rate", PeriodicTask::Cadence::kFixedRate, true},
      {"after each run", PeriodicTask::Cadence::kAfterEachRun, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Runtime runtime(1, 1);
    std::mutex mutex;
    int runs = 0;
    Clock::time_point long_run_ended, next_started;
    int waits = 0;
    PeriodicTask task(
        {.run =
             [&] {
               std::unique_lock lock(mutex);
               const int run = ++runs;
               if (run == 2) {
                 lock.unlock();
                 std::this_thread::sleep_for(kWait + 100ms);
                 lock.lock();
                 long_run_ended = Clock::now();
               }
               if (run == 3) next_started = Clock::now();
               return run < 3;
             },
         // The second run comes soon after the first, the third a whole wait after the second.
         .interval = [&] { return waits++ == 0 ? 1ms : kWait; },
         .report = [](std::string_view) {},
         .cadence = c.cadence},
        runtime);
    ASSERT_TRUE(task.start());
    ASSERT_TRUE(eventually([&] { return !task.alive(); }));
    std::lock_guard lock(mutex);
    ASSERT_EQ(runs, 3);
    if (c.at_once) {
      EXPECT_LT(next_started - long_run_ended, kWait);
    } else {
      EXPECT_GE(next_started - long_run_ended, kWait);
    }
  }
}

TEST(PeriodicTask, AnExceptionInARunIsReportedAndTheTaskGoesOn) {
  Runtime runtime(1, 1);
  CountedJob counted(
      [](int run) {
        if (run == 1) throw std::runtime_error("disk gone");
        if (run == 2) throw 42;
        return true;
      },
      1ms);
  PeriodicTask task(counted.job(), runtime);
  task.start();
  ASSERT_TRUE(eventually([&] { return counted.runs() >= 3; }));
  EXPECT_EQ(counted.reports(), (std::vector<std::string>{"disk gone", "unknown error"}));
  EXPECT_TRUE(task.started());
  EXPECT_TRUE(task.alive());
  end(task);
}

// The run of the first start is queued behind a job that holds the one blocking thread; by the
// time it could start, the task was stopped (and maybe started again).
TEST(PeriodicTask, ARunOfAStoppedGenerationNeverStarts) {
  const struct {
    const char* label;
    bool restarted;
  } cases[] = {{"a stop", false}, {"a stop and a start", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Runtime runtime(1, 1);
    std::latch release(1);
    runtime.spawn_blocking([&] { release.wait(); });
    CountedJob counted;
    PeriodicTask task(counted.job(), runtime);
    task.start();
    drain_task_thread(runtime);
    task.stop();
    if (c.restarted) task.start();
    auto seen = probe(runtime, counted);
    release.count_down();
    EXPECT_EQ(seen.get(), 0);
    EXPECT_TRUE(eventually([&] { return task.alive() == c.restarted; }));
    // The new generation runs once, at once.
    EXPECT_TRUE(eventually([&] { return counted.runs() == (c.restarted ? 1 : 0); }));
    end(task);
  }
}

TEST(PeriodicTask, AStartDuringARunTakesUpTheLoopInsteadOfStartingAnother) {
  Runtime runtime(1, 1);
  std::latch release(1);
  CountedJob counted([&](int run) {
    if (run == 1) release.wait();
    return true;
  });
  PeriodicTask task(counted.job(), runtime);
  task.start();
  ASSERT_TRUE(eventually([&] { return counted.runs() == 1; }));
  task.stop();
  EXPECT_FALSE(task.started()) << "the stop lands at once";
  EXPECT_TRUE(task.alive()) << "the loop ends when its run has";
  ASSERT_TRUE(task.start());
  drain_task_thread(runtime);
  // A second loop would have queued its first run before the probe.
  auto seen = probe(runtime, counted);
  release.count_down();
  EXPECT_EQ(seen.get(), 1);
  EXPECT_TRUE(eventually([&] { return counted.runs() == 2; }));
  EXPECT_TRUE(task.alive());
  end(task);
}

TEST(PeriodicTask, AStopDuringARunEndsTheLoopWhenTheRunEnds) {
  Runtime runtime(1, 1);
  std::latch entered(1), release(1);
  CountedJob counted(
      [&](int run) {
        if (run == 1) entered.count_down();
        release.wait();
        return true;
      },
      1ms);
  PeriodicTask task(counted.job(), runtime);
  task.start();
  entered.wait();
  task.stop();
  EXPECT_FALSE(task.started());
  EXPECT_TRUE(task.alive());
  release.count_down();
  ASSERT_TRUE(eventually([&] { return !task.alive(); }));
  EXPECT_EQ(counted.runs(), 1);
}

TEST(PeriodicTask, AStopWakesATaskWaitingBetweenRuns) {
  Runtime runtime(1, 1);
  CountedJob counted([](int) { return true; }, std::chrono::hours(24 * 365));
  PeriodicTask task(counted.job(), runtime);
  task.start();
  ASSERT_TRUE(eventually([&] { return counted.runs() == 1; }));
  task.stop();
  EXPECT_TRUE(eventually([&] { return !task.alive(); })) << "not a year later";
  EXPECT_EQ(counted.runs(), 1);
}

TEST(PeriodicTask, ARunThatBlocksHoldsNoTaskThread) {
  Runtime runtime(1, 2);  // one task thread: a run holding it would hold up everything below
  std::latch entered(1), release(1);
  CountedJob slow([&](int run) {
    if (run == 1) entered.count_down();
    release.wait();
    return true;
  });
  PeriodicTask blocked(slow.job(), runtime);
  blocked.start();
  entered.wait();

  std::promise<void> ran;
  runtime.spawn([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
  CountedJob quick;
  PeriodicTask other(quick.job(), runtime);
  other.start();
  EXPECT_TRUE(eventually([&] { return quick.runs() == 1; }));

  release.count_down();
  end(other);
  end(blocked);
}

}  // namespace
}  // namespace hx::ipc
