#pragma once
// The application core's commands, grouped by what they serve.

#include "ipc/registry.h"

namespace hx::cmd {

// get_settings, toggle_module, update_settings
void register_settings_commands(ipc::Registry& registry);
// get_threat_alerts, get_recent_activity
void register_activity_commands(ipc::Registry& registry);
// db_get_setting, db_set_setting, db_get_recent_scans, db_get_threat_stats,
// db_get_recent_activity
void register_database_commands(ipc::Registry& registry);
// get_security_score, get_module_status, get_benchmark_comparison
void register_score_commands(ipc::Registry& registry);
// get_system_info, start_real_time_monitoring, stop_real_time_monitoring, get_monitoring_status
void register_system_commands(ipc::Registry& registry);

}  // namespace hx::cmd
