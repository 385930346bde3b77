// The one way work goes to the cores: how many workers, and a fan-out that runs them side by
// side, waits for every one and hands back what failed.

#include "platform/workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/usable_cores.h"
#include "support/core_pinning.h"
#include "support/temp_app_data.h"

namespace hx::platform {
namespace {

TEST(WorkerCount, TheCoresAtMostSixteenLoweredByTheVariableOrTheCaller) {
  const struct {
    std::optional<std::string_view> variable;  // nothing: unset
    unsigned cores;
    unsigned requested;
    unsigned expected;
  } cases[] = {
      {std::nullopt, 6, 0, 6},
      {std::nullopt, 64, 0, 16},
      {std::nullopt, 0, 0, 1},
      {std::nullopt, 6, 1, 1},
      {std::nullopt, 6, 64, 6},
      {"3", 6, 0, 3},
      {"2", 6, 8, 2},
      {"4", 6, 3, 3},
      {"99", 6, 0, 6},
      {"99", 64, 0, 16},
      {"16", 64, 0, 16},
      {"0", 6, 0, 6},
      {"", 6, 0, 6},
      {"two", 6, 0, 6},
      {"3x", 6, 0, 6},
      {"-1", 6, 0, 6},
      {"+2", 6, 0, 6},
      {" 2", 6, 0, 6},
      {"99999999999", 6, 0, 6},
      {"1", 64, 0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(worker_count_of(c.variable, c.cores, c.requested), c.expected)
        << (c.variable ? std::string(*c.variable) : "unset") << " " << c.cores << " "
        << c.requested;
  }
}

TEST(WorkerCount, ReadsTheVariableAndTheCoresThisThreadMayRunOn) {
  const unsigned cores = std::min(test::cores_of_this_thread(), kMostWorkers);
  test::ScopedEnv env;
  env.unset("HALVORIX_WORKERS");
  EXPECT_EQ(worker_count(), cores);
  env.set("HALVORIX_WORKERS", "1");
  EXPECT_EQ(worker_count(), 1u);
  env.set("HALVORIX_WORKERS", "not a number");
  EXPECT_EQ(worker_count(3), std::min(cores, 3u));
  env.unset("HALVORIX_WORKERS");
  const test::PinnedToOneCore pin;
  ASSERT_TRUE(pin.pinned());
  EXPECT_EQ(usable_core_count(), 1u);
  EXPECT_EQ(worker_count(), 1u);
  EXPECT_EQ(worker_count(8), 1u);
}

// Each worker waits at a latch until all have come, so none can run after another has ended;
// the others end only after job(0) has: the call must have waited for them.
TEST(RunOnWorkers, RunsEveryWorkerSideBySideAndReturnsOnceAllHaveEnded) {
  for (unsigned workers : {1u, 2u, kMostWorkers}) {
    std::latch all_here(workers);
    std::vector<std::atomic<int>> runs(workers);
    std::atomic<unsigned> ended{0};
    run_on_workers(workers, [&](unsigned worker) {
      ++runs.at(worker);
      all_here.arrive_and_wait();
      if (worker != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++ended;
    });
    EXPECT_EQ(ended.load(), workers);
    for (unsigned w = 0; w < workers; ++w) EXPECT_EQ(runs[w].load(), 1) << workers << " " << w;
  }
}

TEST(RunOnWorkers, WhatAWorkerThrowsReachesTheCallerAfterTheOthersHaveEnded) {
  constexpr unsigned kWorkers = 4;
  const struct {
    std::vector<unsigned> throwers;
    const char* expected;  // job(0)'s, when it threw
  } cases[] = {{{0}, "worker 0"}, {{3}, "worker 3"}, {{2, 0}, "worker 0"}};
  for (const auto& c : cases) {
    std::latch all_here(kWorkers);
    std::atomic<unsigned> ended{0};
    try {
      run_on_workers(kWorkers, [&](unsigned worker) {
        all_here.arrive_and_wait();
        if (std::ranges::find(c.throwers, worker) != c.throwers.end())
          throw std::runtime_error("worker " + std::to_string(worker));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++ended;
      });
      ADD_FAILURE() << "nothing was thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.expected);
    }
    EXPECT_EQ(ended.load(), kWorkers - c.throwers.size()) << c.expected;
  }
}

// Work shared from one queue, as every user shares it: all of it is done once, whatever number
// of workers begins, and many fan-outs at once all finish.
TEST(RunOnWorkers, ManyFanOutsAtOnceEachFinishAllTheirWork) {
  constexpr std::size_t kPieces = 2000;
  std::vector<std::thread> callers;
  std::vector<std::vector<int>> done(8, std::vector<int>(kPieces, 0));
  for (std::size_t i = 0; i < done.size(); ++i) {
    callers.emplace_back([&done, i] {
      std::atomic<std::size_t> next{0};
      run_on_workers(kMostWorkers, [&](unsigned) {
        for (std::size_t piece; (piece = next++) < kPieces;) ++done[i][piece];
      });
    });
  }
  for (auto& caller : callers) caller.join();
  for (const auto& pieces : done) EXPECT_EQ(std::ranges::count(pieces, 1), kPieces);
}

}  // namespace
}  // namespace hx::platform
