#pragma once
// The process-wide application state: settings with the module switches, the recent-activity
// list and the threat alerts, behind one reader/writer lock.
//
// Lock order: update_settings stores "app_settings" while holding this lock, so AppState comes
// before Database; nothing may take AppState while holding Database.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/state/app_settings.h"
#include "core/state/recent_activity.h"
#include "core/state/threat_alert.h"

namespace hx::core {

inline constexpr std::size_t kActivityLimit = 100;

class AppState {
 public:
  // Created on first use with the stored settings (see load_stored_settings).
  static AppState& instance();

  AppSettings settings() const;

  // Runs `read(settings)` under the shared lock, for readers that need a consistent view.
  template <class F>
  auto with_settings(F&& read) const {
    std::shared_lock lock(mutex_);
    return std::forward<F>(read)(static_cast<const AppSettings&>(settings_));
  }

  // Sets one of scanner, firewall, encryption, vulnerability, network, agent (exact names) and
  // records the change; any other name fails with "Unknown module: " and changes nothing.
  [[nodiscard]] std::expected<bool, std::string> toggle_module(const std::string& module_name,
                                                               bool enabled);

  // Replaces the settings, records the change and stores them as "app_settings"; a failed store
  // is not reported.
  AppSettings update_settings(const AppSettings& settings);

  std::vector<ThreatAlert> threat_alerts() const;

  // Up to `limit` entries, newest first.
  std::vector<RecentActivity> recent_activity(std::uint64_t limit) const;

 private:
  AppState();
  // Back to the state of a freshly started process (stored settings reloaded, lists empty).
  // Tests only: declared in tests/support/process_resets.h.
  friend void reset_app_state();
  void append_activity(RecentActivity entry);  // caller holds the write lock

  mutable std::shared_mutex mutex_;
  AppSettings settings_;
  std::deque<RecentActivity> activity_;  // oldest first
  std::vector<ThreatAlert> alerts_;
};

// The settings stored under "app_settings" when they are there and read as AppSettings;
// otherwise (absent, unreadable, no database) the defaults.
AppSettings load_stored_settings();

}  // namespace hx::core
