/*
 * Reads and changes the settings held by the shared AppState instance through three synchronous
 * commands.
 */
#include "cmd/core_commands.h"
#include "core/app_state.h"

namespace hx::cmd {

void register_settings_commands(ipc::Registry& registry) {
  using core::AppSettings;
  using core::AppState;
  using ipc::Mode;

  registry.add("get_settings", Mode::Sync, {}, [] {
    return std::expected<AppSettings, std::string>(AppState::instance().settings());
  });
  // The argument names pair with the lambda's parameters by position. The result is returned as
  // toggle_module gives it, while the other two commands wrap theirs as a success.
  registry.add("toggle_module", Mode::Sync, {"moduleName", "enabled"},
               [](std::string module_name, bool enabled) {
                 return AppState::instance().toggle_module(module_name, enabled);
               });
  registry.add("update_settings", Mode::Sync, {"settings"}, [](AppSettings settings) {
    return std::expected<AppSettings, std::string>(AppState::instance().update_settings(settings));
  });
}

}  // namespace hx::cmd
