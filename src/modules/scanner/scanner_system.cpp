#include "modules/scanner/scanner_system.h"

#include <algorithm>

#include "platform/clock.h"

namespace hx::scanner {
namespace {

constexpr std::chrono::seconds kRefreshEvery{5};

}  // namespace

// Never destroyed: analyses on pool threads may still use it while the process exits.
ScannerSystem& ScannerSystem::instance() {
  static auto* system = new ScannerSystem();
  return *system;
}

platform::SystemHandle& ScannerSystem::refreshed() {
  const auto now = platform::clock().uptime();
  if (!handle_) {
    handle_.emplace();
    last_refresh_ = now;
    return *handle_;
  }
  // An uptime behind the recorded instant measures nothing: no refresh.
  if (now >= last_refresh_ &&
      std::chrono::duration_cast<std::chrono::seconds>(now - last_refresh_) >= kRefreshEvery) {
    handle_->refresh_processes();
    last_refresh_ = now;
  }
  return *handle_;
}

const platform::ProcessInfo* find_process(const std::vector<platform::ProcessInfo>& processes,
                                          std::uint32_t pid) {
  auto found = std::find_if(processes.begin(), processes.end(),
                            [&](const platform::ProcessInfo& p) { return p.pid == pid; });
  return found == processes.end() ? nullptr : &*found;
}

void reset_scanner_system() {
  auto& shared = ScannerSystem::instance();
  std::lock_guard lock(shared.mutex_);
  shared.handle_.reset();
}

}  // namespace hx::scanner
