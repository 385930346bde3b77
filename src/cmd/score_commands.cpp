/*
 * Exposes the score, module status and benchmark figures as commands without arguments. Each
 * lambda computes its figures at call time and wraps them as a success value; the score runs as
 * Sync, the other two as SyncByDispatcher.
 */
#include <string>
#include <vector>

#include "cmd/core_commands.h"
#include "core/security_score.h"

namespace hx::cmd {

void register_score_commands(ipc::Registry& registry) {
  using ipc::Mode;

  registry.add("get_security_score", Mode::Sync, {}, [] {
    return std::expected<core::SecurityScore, std::string>(core::current_security_score());
  });
  registry.add("get_module_status", Mode::SyncByDispatcher, {}, [] {
    return std::expected<std::vector<core::ModuleStatus>, std::string>(
        core::current_module_statuses());
  });
  registry.add("get_benchmark_comparison", Mode::SyncByDispatcher, {}, [] {
    return std::expected<core::BenchmarkComparison, std::string>(
        core::current_benchmark_comparison());
  });
}

}  // namespace hx::cmd
