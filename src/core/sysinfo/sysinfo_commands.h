/*
 * Declares the call that adds the system-information command to a registry.
 */
#pragma once

namespace hx::ipc {
// A forward declaration is enough, as the registry is passed by reference.
class Registry;
}

namespace hx::core {

// get_system_info
void register_sysinfo_commands(ipc::Registry& registry);

}  // namespace hx::core
