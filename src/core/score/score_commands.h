#pragma once

namespace hx::ipc {
class Registry;
}

namespace hx::core {

// get_security_score, get_module_status, get_benchmark_comparison
void register_score_commands(ipc::Registry& registry);

}  // namespace hx::core
