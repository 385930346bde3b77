#pragma once
// Scanner tests: control over the scan threads, and polling a scan.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "ipc/json.h"
#include "support/dispatch_harness.h"
#include "support/temp_folder.h"

namespace hx::test {

// Keeps every scan thread's work instead of starting a thread, so a test decides when (and
// whether) it runs. Afterwards restores real threads, stops the current scan and runs what is
// still held, so every thread's work has ended.
class HeldScanThreads {
 public:
  HeldScanThreads();
  ~HeldScanThreads();
  std::size_t held() const;
  // Runs the oldest held work on the calling thread.
  void run_next();

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> work_;
};

// Polls get_scan_status until the scan is "completed" or "stopped"; the last progress reply.
ipc::Json poll_until_finished(DispatchHarness& harness, const std::string& scan_id,
                              std::chrono::seconds limit = std::chrono::seconds(30));

}  // namespace hx::test
