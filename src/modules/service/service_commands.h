#pragma once

namespace hx::ipc {
class Registry;
}

namespace hx::service {

// Installing, removing, starting and stopping the service, and its state.
void register_service_commands(ipc::Registry& registry);

}  // namespace hx::service
