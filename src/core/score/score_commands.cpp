/*
 * Registers the score commands by function address, which works directly because the three
 * functions take no parameters and need no argument names.
 */
#include "core/score/score_commands.h"

#include "core/score/security_score.h"
#include "ipc/registry.h"

namespace hx::core {

void register_score_commands(ipc::Registry& registry) {
  using ipc::Mode;
  registry.add("get_security_score", Mode::Sync, {}, &current_security_score);
  registry.add("get_module_status", Mode::SyncByDispatcher, {}, &current_module_statuses);
  registry.add("get_benchmark_comparison", Mode::SyncByDispatcher, {},
               &current_benchmark_comparison);
}

}  // namespace hx::core
