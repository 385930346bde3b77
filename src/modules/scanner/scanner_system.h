#pragma once
// ScannerSystem: the scanner's one snapshot of the running processes, shared by memory
// forensics, behaviour analysis and the advanced scan. Created on first use; its process
// information is refreshed only when the last refresh is 5 whole seconds old or more (on the
// clock's uptime), however often it is used. One lock, taken by every use.

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/system_handle.h"

namespace hx::scanner {

class ScannerSystem {
 public:
  static ScannerSystem& instance();

  // Runs `use` on the refreshed snapshot's processes, in the snapshot's order, holding the lock.
  template <class F>
  auto with_processes(F&& use) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(use)(
        static_cast<const std::vector<platform::ProcessInfo>&>(refreshed().processes()));
  }

 private:
  ScannerSystem() = default;
  // Drops the snapshot, so the next use takes a new one as at first use.
  // Tests only: declared in tests/support/process_resets.h.
  friend void reset_scanner_system();
  // The caller holds the lock.
  platform::SystemHandle& refreshed();

  std::mutex mutex_;
  std::optional<platform::SystemHandle> handle_;
  std::chrono::milliseconds last_refresh_{0};
};

// The process `pid` of the snapshot; nullptr when it is not there.
const platform::ProcessInfo* find_process(const std::vector<platform::ProcessInfo>& processes,
                                          std::uint32_t pid);

}  // namespace hx::scanner
