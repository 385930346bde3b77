/*
 * Keeps the settings, activity list and alerts in memory behind one reader/writer lock. The first
 * call to instance() loads the stored settings, so the database has to be open by then for them to
 * be found. Readers take the lock shared and return copies; changes take it alone and add their
 * activity entry under the same hold, so a reader sees both or neither.
 */
#include "core/state/app_state.h"

#include <string_view>

#include "core/storage/settings_store.h"
#include "ipc/decode.h"
#include "ipc/encode.h"
#include "ipc/json.h"

namespace hx::core {
namespace {

constexpr std::string_view kSettingsKey = "app_settings";

// "vpn" has a switch but is deliberately not one of the names that can be toggled.
bool* module_switch(ModulesEnabled& modules, std::string_view name) {
  // The pointers lead into the caller's struct, so they are good only while the caller holds the
  // lock that guards it.
  const std::pair<std::string_view, bool*> switches[] = {
      {"scanner", &modules.scanner},       {"firewall", &modules.firewall},
      {"encryption", &modules.encryption}, {"vulnerability", &modules.vulnerability},
      {"network", &modules.network},       {"agent", &modules.agent},
  };
  for (const auto& [switch_name, value] : switches) {
    if (switch_name == name) return value;
  }
  return nullptr;
}

}  // namespace

AppSettings load_stored_settings() {
  auto stored = get_setting(kSettingsKey);
  // The outer test catches a failed read and the inner one an absent value; the order matters,
  // since the inner test looks inside the result.
  if (!stored || !*stored) return AppSettings{};
  auto json = ipc::parse_strict(**stored);
  if (!json) return AppSettings{};
  auto settings = ipc::decode<AppSettings>(*json);
  return settings ? *settings : AppSettings{};
}

AppState::AppState() : settings_(load_stored_settings()) {}

AppState& AppState::instance() {
  // Never destroyed: threads still running at exit may reach for it.
  static auto* state = new AppState();
  return *state;
}

AppSettings AppState::settings() const {
  std::shared_lock lock(mutex_);
  return settings_;
}

// An unknown name returns before anything is written, so neither the switches nor the activity
// list change.
std::expected<bool, std::string> AppState::toggle_module(const std::string& module_name,
                                                         bool enabled) {
  std::unique_lock lock(mutex_);
  bool* target = module_switch(settings_.modules_enabled, module_name);
  if (target == nullptr) return std::unexpected("Unknown module: " + module_name);
  *target = enabled;
  const std::string state = enabled ? "enabled" : "disabled";
  append_activity(new_activity_event(
      enabled ? ActivityKind::ModuleEnabled : ActivityKind::ModuleDisabled,
      module_name + " module " + state, "The " + module_name + " module has been " + state));
  return enabled;
}

AppSettings AppState::update_settings(const AppSettings& settings) {
  std::unique_lock lock(mutex_);
  settings_ = settings;
  append_activity(new_activity_event(ActivityKind::SettingsChanged, "Settings Updated",
                                     "Application settings have been updated"));
  // Still under the lock, so the stored copy cannot fall behind a later update.
  (void)set_setting(kSettingsKey, ipc::to_compact(ipc::encode(settings_)));
  return settings_;
}

std::vector<ThreatAlert> AppState::threat_alerts() const {
  std::shared_lock lock(mutex_);
  return reported_alerts(alerts_);
}

std::vector<RecentActivity> AppState::recent_activity(std::uint64_t limit) const {
  std::shared_lock lock(mutex_);
  std::vector<RecentActivity> newest_first;
  // Walks from the back, where the newest entry sits. With entries A, B, C and a limit of 2 it
  // gives C, B; a limit of 0 gives an empty list.
  for (auto it = activity_.rbegin(); it != activity_.rend() && newest_first.size() < limit; ++it)
    newest_first.push_back(*it);
  return newest_first;
}

void AppState::append_activity(RecentActivity entry) {
  // Adding comes before trimming, so with 100 entries held the 101st pushes out the oldest.
  activity_.push_back(std::move(entry));
  while (activity_.size() > kActivityLimit) activity_.pop_front();
}

void reset_app_state() {
  auto& state = AppState::instance();
  std::unique_lock lock(state.mutex_);
  // Reads the database while holding the state lock, which keeps to the order of AppState before
  // Database.
  state.settings_ = load_stored_settings();
  state.activity_.clear();
  state.alerts_.clear();
}

}  // namespace hx::core
