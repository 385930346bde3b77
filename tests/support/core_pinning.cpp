/*
 * Reads and narrows the calling thread's core mask; the guard saves the old mask when built and
 * restores it when destroyed, so both must happen on the same thread.
 */
#include "support/core_pinning.h"

#include <algorithm>

namespace hx::test {

unsigned cores_of_this_thread() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
}

PinnedToOneCore::PinnedToOneCore() {
  CPU_ZERO(&before_);
  if (::sched_getaffinity(0, sizeof before_, &before_) != 0) return;
  // Takes the lowest-numbered core that the thread was already allowed to use.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &before_)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pinned_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
    return;
  }
}

PinnedToOneCore::~PinnedToOneCore() {
  if (pinned_) ::sched_setaffinity(0, sizeof before_, &before_);
}

}  // namespace hx::test
