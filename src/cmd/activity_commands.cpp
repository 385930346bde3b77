/*
 * Answers the two activity commands from the shared AppState instance, wrapping each list as a
 * success value, so neither lambda has an error path of its own.
 */
#include <cstdint>
#include <optional>
#include <vector>

#include "cmd/core_commands.h"
#include "core/app_state.h"

namespace hx::cmd {

void register_activity_commands(ipc::Registry& registry) {
  using core::AppState;
  using ipc::Mode;

  registry.add("get_threat_alerts", Mode::Sync, {}, [] {
    return std::expected<std::vector<core::ThreatAlert>, std::string>(
        AppState::instance().threat_alerts());
  });
  registry.add("get_recent_activity", Mode::Sync, {"limit"},
               [](std::optional<std::uint64_t> limit) {
                 // An absent limit becomes 10; a limit of 0 is present and is passed on as 0.
                 return std::expected<std::vector<core::RecentActivity>, std::string>(
                     AppState::instance().recent_activity(limit.value_or(10)));
               });
}

}  // namespace hx::cmd
