#pragma once

namespace hx::ipc {
class Registry;
}

namespace hx::core {

// db_get_setting, db_set_setting, db_get_recent_scans, db_get_threat_stats,
// db_get_recent_activity
void register_storage_commands(ipc::Registry& registry);

}  // namespace hx::core
