/*
 * Lets a test decide when scan work runs, and waits for a scan to finish. The starter installed by
 * the constructor queues work under a mutex, run_next runs the oldest piece on the caller's
 * thread, and the destructor drains the rest. Polling runs no held work, so a test that holds a
 * scan must run it before polling for its end.
 */
#include "scanner_test_support.h"

#include <gtest/gtest.h>
#include <thread>

#include "modules/scanner/scan_state.h"
#include "modules/scanner/scan_thread.h"

namespace hx::test {

HeldScanThreads::HeldScanThreads() {
  scanner::set_scan_thread_starter([this](std::function<void()> work) {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  });
}

HeldScanThreads::~HeldScanThreads() {
  // Comes first because the installed starter captures this object, which is about to go.
  scanner::set_scan_thread_starter(nullptr);
  // Stopped first, what is still held ends at once instead of walking its targets.
  (void)scanner::stop_scan("any");  // false when the test started no scan
  while (held() > 0) run_next();
}

std::size_t HeldScanThreads::held() const {
  std::lock_guard lock(mutex_);
  return work_.size();
}

void HeldScanThreads::run_next() {
  std::function<void()> work;
  {
    std::lock_guard lock(mutex_);
    if (work_.empty()) {
      ADD_FAILURE() << "no scan thread is held";
      return;
    }
    // Taken out under the lock but run after its release, so work that starts another scan thread
    // can queue it without deadlock.
    work = std::move(work_.front());
    work_.pop_front();
  }
  work();
}

ipc::Json poll_until_finished(DispatchHarness& harness, const std::string& scan_id,
                              std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  ipc::Json last;
  while (std::chrono::steady_clock::now() < deadline) {
    auto reply = harness.call("get_scan_status", {{"scanId", scan_id}});
    // A failed reply ends the polling at once instead of using up the time limit.
    if (reply.outcome != ipc::Outcome::Success) {
      ADD_FAILURE() << "get_scan_status failed: " << reply.value.dump();
      return reply.value;
    }
    last = reply.value;
    if (last["status"] == "completed" || last["status"] == "stopped") return last;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "scan did not finish; last status " << last.dump();
  return last;
}

}  // namespace hx::test
