#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "fakes/scripted_random.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace hx::platform {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

TEST(Replaceable, FixedClockStandsInUntilItsScopeEnds) {
  const SystemTime start = SystemTime(sys_days(2026y / 12 / 17)) + 10h;
  {
    test::ScopedFake<test::FixedClock> fake(start, 90s);
    EXPECT_EQ(clock().now(), start);
    EXPECT_EQ(clock().uptime(), 90s);
    fake->advance(1500ms);
    EXPECT_EQ(clock().now(), start + 1500ms);
    EXPECT_EQ(clock().uptime(), 91500ms);
  }
  // The system clock is back: within a minute of the standard library's view, and the machine has
  // been up for some time.
  const auto drift = clock().now() - system_clock::now();
  EXPECT_LT(std::chrono::abs(drift), 1min);
  EXPECT_GT(clock().uptime(), 0ms);
}

TEST(Replaceable, ScriptedRandomStandsInUntilItsScopeEnds) {
  {
    test::ScopedFake<test::ScriptedRandom> fake;
    fake->append({1, 2, 3, 4});
    std::array<std::byte, 3> first{};
    random_source().fill(first);
    EXPECT_EQ(first, (std::array{std::byte{1}, std::byte{2}, std::byte{3}}));
    std::array<std::byte, 2> beyond{};
    EXPECT_THROW(random_source().fill(beyond), std::runtime_error);
  }
  std::array<std::byte, 64> a{};
  std::array<std::byte, 64> b{};
  random_source().fill(a);
  random_source().fill(b);
  EXPECT_NE(a, b);
}

// Swapping clocks while other threads read the time must neither crash nor hand out a clock that
// has been destroyed (the sanitizer build checks the latter).
TEST(Replaceable, ClockCanBeSwappedWhileOtherThreadsReadIt) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        const Clock& c = clock();
        (void)c.now();
        (void)c.uptime();
      }
    });
  }
  for (int i = 0; i < 2000; ++i) {
    set_clock(std::make_shared<test::FixedClock>(SystemTime(nanoseconds(i))));
  }
  set_clock(nullptr);
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_GT(clock().now(), SystemTime(sys_days(2020y / 1 / 1)));
}

}  // namespace
}  // namespace hx::platform
