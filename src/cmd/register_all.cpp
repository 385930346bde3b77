#include "cmd/register_all.h"

#include "cmd/core_commands.h"
#include "modules/scanner/scanner_commands.h"

namespace hx::cmd {

void register_all_commands(ipc::Registry& registry) {
  // Each module adds its registration call here as its commands are built.
  register_settings_commands(registry);
  register_activity_commands(registry);
  register_database_commands(registry);
  register_score_commands(registry);
  register_system_commands(registry);
  scanner::register_scanner_commands(registry);
}

}  // namespace hx::cmd
