#pragma once

#include "ipc/registry.h"

namespace hx::cmd {

// Registers every command whose body is built: the core's own and each feature module's.
void register_all_commands(ipc::Registry& registry);

}  // namespace hx::cmd
