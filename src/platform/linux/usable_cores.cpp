#include "platform/usable_cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace hx::platform {

unsigned usable_core_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace hx::platform
