#pragma once
// The cores the calling thread may run on, read straight from the kernel, and a guard that pins
// the calling thread to one of them for a test's duration.

#include <sched.h>

namespace hx::test {

unsigned cores_of_this_thread();

class PinnedToOneCore {
 public:
  PinnedToOneCore();
  ~PinnedToOneCore();
  PinnedToOneCore(const PinnedToOneCore&) = delete;
  PinnedToOneCore& operator=(const PinnedToOneCore&) = delete;
  bool pinned() const { return pinned_; }

 private:
  cpu_set_t before_;
  bool pinned_ = false;
};

}  // namespace hx::test
