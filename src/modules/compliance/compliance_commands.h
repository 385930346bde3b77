/*
 * Offers the registration of the compliance commands, with the registry only forward-declared.
 */
#pragma once

namespace hx::ipc {
class Registry;
}

namespace hx::compliance {

void register_compliance_commands(ipc::Registry& registry);

}  // namespace hx::compliance
