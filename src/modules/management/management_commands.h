#pragma once

namespace hx::ipc {
class Registry;
}

namespace hx::management {

// configure_msp_server, get_msp_status, disconnect_msp_server, send_heartbeat_now,
// report_security_event, get_endpoint_id; and the console's get_users, create_user,
// get_audit_logs, log_audit_event, get_managed_instances, register_instance,
// update_instance_status, get_security_policies, create_security_policy, get_management_alerts,
// create_management_alert, resolve_management_alert, get_management_dashboard_data
void register_management_commands(ipc::Registry& registry);

}  // namespace hx::management
