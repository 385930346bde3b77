#pragma once
// MonitorSystem: the one system-information handle that the real-time monitor and the
// system-information report share, with the instant of its last full refresh. Every use takes
// its lock exclusively.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/system_handle.h"

namespace hx::core {

struct LoadFigures {
  std::uint64_t total_memory_bytes = 0;
  std::uint64_t available_memory_bytes = 0;
  std::size_t cpu_count = 0;
  float cpu_usage = 0;  // percent
};

class MonitorSystem {
 public:
  static MonitorSystem& instance();

  // For the report: refreshes everything when the last full refresh is two whole seconds old or
  // more (on the clock's uptime), so the costly process walk runs at most that often.
  LoadFigures report_figures();
  // For the monitor: refreshes CPU usage and memory; the full-refresh instant stays.
  LoadFigures monitor_figures();

 private:
  MonitorSystem() = default;
  // Drops the handle, so the next use samples the reader installed then, as at first use.
  // Tests only: declared in tests/support/process_resets.h.
  friend void reset_shared_system_handle();
  // Created, fully refreshed, on first use; the caller holds the lock.
  platform::SystemHandle& handle();
  LoadFigures figures() const;

  std::mutex mutex_;
  std::optional<platform::SystemHandle> handle_;
  std::chrono::milliseconds last_full_refresh_{0};
};

}  // namespace hx::core
