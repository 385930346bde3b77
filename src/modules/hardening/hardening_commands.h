/*
 * Declares the call that adds the hardening commands to a registry.
 */
#pragma once

namespace hx::ipc {
class Registry;
}

namespace hx::hardening {

void register_hardening_commands(ipc::Registry& registry);

}  // namespace hx::hardening
