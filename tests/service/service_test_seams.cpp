/*
 * Builds monitoring seams whose callbacks share one LoopWorld, so a test can drive the loop
 * without real waiting. Each rest records its pause, moves the clock and then calls the test's
 * hook. The callbacks capture the object, so it must outlive the seams.
 */
#include "service/service_test_seams.h"

namespace hx::test {

LoopWorld::LoopWorld() = default;

void LoopWorld::script_rests(std::vector<std::chrono::seconds> steps) {
  std::lock_guard lock(mutex_);
  steps_ = std::move(steps);
}

service::MonitoringSeams LoopWorld::seams() {
  service::MonitoringSeams seams;
  seams.now = [this] { return service::MonotonicTime(std::chrono::seconds(now_seconds_.load())); };
  seams.wait = [this](std::chrono::seconds pause, const std::atomic<bool>&) {
    std::chrono::seconds step = pause;
    {
      std::lock_guard lock(mutex_);
      pauses_.push_back(pause);
      // With steps {90} and a pause of 60, the first rest moves the clock by 90 and later ones by
      // 60.
      if (static_cast<std::size_t>(rests_) < steps_.size()) step = steps_[rests_];
    }
    now_seconds_ += step.count();
    const int rests = ++rests_;
    // Called after the lock is released, so the hook may call pauses() or heartbeats() without
    // deadlock.
    if (after_rest) after_rest(rests);
  };
  seams.connections = [this] {
    ++listings_;
    return listing();
  };
  seams.host_name = [] { return std::string("test-host"); };
  seams.send_heartbeat = [this](const std::string& url, const std::string& host,
                                const std::atomic<bool>&) {
    std::lock_guard lock(mutex_);
    heartbeats_.push_back({url, host});
    return heartbeat_answer;
  };
  seams.errors = &errors_;
  return seams;
}

std::vector<std::chrono::seconds> LoopWorld::pauses() const {
  std::lock_guard lock(mutex_);
  return pauses_;
}

std::vector<SentHeartbeat> LoopWorld::heartbeats() const {
  std::lock_guard lock(mutex_);
  return heartbeats_;
}

}  // namespace hx::test
