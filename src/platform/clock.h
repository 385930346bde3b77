#pragma once
// The process's view of time, replaceable in tests.

#include <chrono>
#include <memory>

namespace hx::platform {

using SystemTime = std::chrono::sys_time<std::chrono::nanoseconds>;

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time, UTC.
  virtual SystemTime now() const = 0;
  // Time since the machine started.
  virtual std::chrono::milliseconds uptime() const = 0;
};

// The process-wide clock: the system clock unless a test installed another.
const Clock& clock();
// Installs `replacement` as the process-wide clock; nullptr restores the system clock.
void set_clock(std::shared_ptr<const Clock> replacement);

}  // namespace hx::platform
