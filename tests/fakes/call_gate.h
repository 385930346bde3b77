#pragma once
// Holds the calls that reach a fake until the test lets them go, as a keyring or a tool that takes
// its time would: a test sees which thread such a wait holds.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace hx::test {

class CallGate {
 public:
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  void open() {
    std::lock_guard lock(mutex_);
    closed_ = false;
    changed_.notify_all();
  }
  // Called by the fake on each call: waits while the gate is closed.
  void pass() {
    std::unique_lock lock(mutex_);
    ++held_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !closed_; });
    --held_;
  }
  // Waits until `count` calls are held; false when they were not in time.
  bool wait_for_held(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return held_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool closed_ = false;
  std::size_t held_ = 0;
};

}  // namespace hx::test
