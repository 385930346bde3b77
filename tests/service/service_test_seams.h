#pragma once
// Monitoring seams for tests: a monotonic clock that moves only when the loop rests, a scripted
// connection listing and a recorded heartbeat.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "service/monitoring_loop.h"

namespace hx::test {

struct SentHeartbeat {
  std::string url;
  std::string host_name;
};

class LoopWorld {
 public:
  LoopWorld();

  // Each rest moves the clock by the pause, or by the next scripted step when there is one.
  void script_rests(std::vector<std::chrono::seconds> steps);
  // Runs after each rest, with the number of rests so far.
  std::function<void(int rests)> after_rest;
  // What each cycle's listing answers.
  std::function<service::ConnectionListing()> listing = [] {
    return service::ConnectionListing(std::vector<service::ObservedConnection>{});
  };
  std::expected<void, std::string> heartbeat_answer;

  service::MonitoringSeams seams();
  int rests() const { return rests_; }
  int listings() const { return listings_; }
  std::vector<std::chrono::seconds> pauses() const;
  std::vector<SentHeartbeat> heartbeats() const;
  std::string errors() const { return errors_.str(); }

 private:
  std::atomic<std::int64_t> now_seconds_{1000};
  std::atomic<int> rests_{0};
  std::atomic<int> listings_{0};
  mutable std::mutex mutex_;
  std::vector<std::chrono::seconds> steps_;
  std::vector<std::chrono::seconds> pauses_;
  std::vector<SentHeartbeat> heartbeats_;
  std::ostringstream errors_;
};

}  // namespace hx::test
