/*
 * Declares the call that adds the isolation commands to a registry.
 */
#pragma once

namespace hx::ipc {
class Registry;
}

namespace hx::isolation {

void register_isolation_commands(ipc::Registry& registry);

}  // namespace hx::isolation
