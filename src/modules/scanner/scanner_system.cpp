#include "modules/scanner/scanner_system.h"

#include <algorithm>

#include "platform/clock.h"

namespace hx::scanner {
namespace {

constexpr std::chrono::seconds kRefreshEvery{5};

ProcessSnapshot first_snapshot() {
  return {platform::SystemHandle(), platform::clock().uptime()};
}

}  // namespace

core::Guarded<ProcessSnapshot>& scanner_system() {
  static auto* system = new core::Guarded<ProcessSnapshot>(first_snapshot);
  return *system;
}

const std::vector<platform::ProcessInfo>& refreshed_processes(ProcessSnapshot& snapshot) {
  const auto now = platform::clock().uptime();
  // An uptime behind the recorded instant measures nothing: no refresh.
  if (now >= snapshot.last_refresh && std::chrono::duration_cast<std::chrono::seconds>(
                                          now - snapshot.last_refresh) >= kRefreshEvery) {
    snapshot.handle.refresh_processes();
    snapshot.last_refresh = now;
  }
  return snapshot.handle.processes();
}

const platform::ProcessInfo* find_process(const std::vector<platform::ProcessInfo>& processes,
                                          std::uint32_t pid) {
  auto found = std::find_if(processes.begin(), processes.end(),
                            [&](const platform::ProcessInfo& p) { return p.pid == pid; });
  return found == processes.end() ? nullptr : &*found;
}

// Drops the snapshot, so the next use takes a new one as at first use. Tests only: declared in
// tests/support/process_resets.h.
void reset_scanner_system() {
  scanner_system().reset();
}

}  // namespace hx::scanner
