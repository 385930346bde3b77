/*
 * Connects the state commands to the one AppState. Each handler passes its decoded arguments on
 * and returns the answer by value, leaving locking and name checks to AppState. The listed
 * argument names stand in the same order as the handler's parameters.
 */
#include "core/state/state_commands.h"

#include <cstdint>
#include <optional>
#include <string>

#include "core/state/app_state.h"
#include "ipc/bounded.h"
#include "ipc/registry.h"

namespace hx::core {
namespace {

constexpr std::uint64_t kDefaultActivityLimit = 10;
// A module name is short; a longer one names no module and is not echoed back.
using ModuleName = ipc::Bounded<std::string, 4096>;

AppState& state() {
  return AppState::instance();
}

}  // namespace

void register_state_commands(ipc::Registry& registry) {
  using ipc::Mode;
  registry.add("get_settings", Mode::Sync, {}, [] { return state().settings(); });
  registry.add("toggle_module", Mode::Sync, {"moduleName", "enabled"},
               [](ModuleName name, bool enabled) { return state().toggle_module(name, enabled); });
  registry.add("update_settings", Mode::Sync, {"settings"},
               [](AppSettings settings) { return state().update_settings(settings); });
  registry.add("get_threat_alerts", Mode::Sync, {}, [] { return state().threat_alerts(); });
  registry.add("get_recent_activity", Mode::Sync, {"limit"},
               [](std::optional<std::uint64_t> limit) {
                 // An omitted limit gives up to 10 entries; a larger one, say 500, still gives at
                 // most the 100 that AppState keeps.
                 return state().recent_activity(limit.value_or(kDefaultActivityLimit));
               });
}

}  // namespace hx::core
