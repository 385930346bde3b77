#pragma once
// A clock that stands still until the test moves it.

#include <atomic>
#include <chrono>

#include "platform/clock.h"

namespace hx::test {

class FixedClock : public platform::Clock {
 public:
  explicit FixedClock(platform::SystemTime now = {},
                      std::chrono::milliseconds uptime = std::chrono::hours(1))
      : now_(now.time_since_epoch().count()), uptime_(uptime.count()) {}

  platform::SystemTime now() const override {
    return platform::SystemTime(std::chrono::nanoseconds(now_.load()));
  }
  std::chrono::milliseconds uptime() const override {
    return std::chrono::milliseconds(uptime_.load());
  }

  void set(platform::SystemTime now) { now_ = now.time_since_epoch().count(); }
  void set_uptime(std::chrono::milliseconds uptime) { uptime_ = uptime.count(); }
  // Moves wall-clock time and uptime on together, as real time passing would.
  void advance(std::chrono::nanoseconds by) {
    now_ += by.count();
    uptime_ += std::chrono::duration_cast<std::chrono::milliseconds>(by).count();
  }

 private:
  // Atomic so code under test may read the time from its own threads.
  std::atomic<std::chrono::nanoseconds::rep> now_;
  std::atomic<std::chrono::milliseconds::rep> uptime_;
};

}  // namespace hx::test
