/*
 * Declares the call that adds the hardening commands to a registry.
 */
#pragma once

namespace hx::ipc {
class Registry;
}

namespace hx::security_hardening {

void register_security_hardening_commands(ipc::Registry& registry);

}  // namespace hx::security_hardening
