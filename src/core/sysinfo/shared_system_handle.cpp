/*
 * Keeps one system handle for the process and answers load figures from it under one mutex. Both
 * figure calls lock, fetch the handle through handle(), refresh what they need and copy the
 * numbers out through figures().
 */
#include "core/sysinfo/shared_system_handle.h"

#include "platform/clock.h"

namespace hx::core {
namespace {

// Compared with the elapsed time cut to whole seconds: 1999 ms counts as 1 and skips the refresh,
// 2000 ms runs it.
constexpr std::chrono::seconds kFullRefreshEvery{2};

}  // namespace

MonitorSystem& MonitorSystem::instance() {
  // Never deleted, so the mutex stays usable while other statics are destroyed at exit.
  static auto* system = new MonitorSystem();
  return *system;
}

platform::SystemHandle& MonitorSystem::handle() {
  if (!handle_) {
    handle_.emplace();
    // Creation counts as a full refresh, so a report straight after it does not repeat the work.
    last_full_refresh_ = platform::clock().uptime();
  }
  return *handle_;
}

// Reads handle_ unchecked: call handle() first, under the same lock.
LoadFigures MonitorSystem::figures() const {
  return {handle_->memory().total_bytes, handle_->memory().available_bytes, handle_->cpu_count(),
          handle_->global_cpu_usage()};
}

LoadFigures MonitorSystem::report_figures() {
  std::lock_guard lock(mutex_);
  auto& system = handle();
  const auto now = platform::clock().uptime();
  // An uptime behind the recorded instant cannot measure anything: no refresh.
  if (now >= last_full_refresh_ && std::chrono::duration_cast<std::chrono::seconds>(
                                       now - last_full_refresh_) >= kFullRefreshEvery) {
    system.refresh_all();
    last_full_refresh_ = now;
  }
  return figures();
}

LoadFigures MonitorSystem::monitor_figures() {
  std::lock_guard lock(mutex_);
  auto& system = handle();
  system.refresh_cpu();
  system.refresh_memory();
  return figures();
}

void reset_shared_system_handle() {
  auto& shared = MonitorSystem::instance();
  std::lock_guard lock(shared.mutex_);
  shared.handle_.reset();
}

}  // namespace hx::core
