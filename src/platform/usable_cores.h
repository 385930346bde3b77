#pragma once
// How many cores this process may run on: fewer than the machine has when it is pinned to some
// (taskset, a container's CPU set). Pools of worker threads size themselves by it.

namespace hx::platform {

// Never below 1.
unsigned usable_core_count();

}  // namespace hx::platform
