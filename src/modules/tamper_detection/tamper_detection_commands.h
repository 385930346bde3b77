/*
 * Declares the one call that adds this module's commands to a registry.
 */
#pragma once

namespace hx::ipc {
class Registry;
}

namespace hx::tamper_detection {

void register_tamper_detection_commands(ipc::Registry& registry);

}  // namespace hx::tamper_detection
