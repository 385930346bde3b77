#pragma once

namespace hx::ipc {
class Registry;
}

namespace hx::management {

// configure_msp_server, get_msp_status, disconnect_msp_server, send_heartbeat_now,
// report_security_event, get_endpoint_id
void register_management_commands(ipc::Registry& registry);

}  // namespace hx::management
