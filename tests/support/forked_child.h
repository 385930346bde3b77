#pragma once
// A test body run in a forked copy of the test process, for what must not reach the test process
// itself: a mount namespace of its own, another user. Only the body's exit status comes back, so
// the body checks what it needs and returns 0 when all holds.

#include <functional>

namespace hx::test {

// The body's status when the child could not set itself up (not root, no namespaces): the test
// skips rather than fails.
inline constexpr int kChildCannotSetUp = 77;

// The child's exit status, or -1 when it could not be started, ended by a signal or ran out of
// its minute.
int run_in_forked_child(const std::function<int()>& body);

// In the child: mounts made from here on are its own and vanish with it.
bool enter_private_mount_namespace();

// In the child: drops to the unprivileged user "nobody" (uid and gid 65534) for good.
bool become_nobody();

// The body run by a user whom permissions refuse what the test locked: this process unless it
// is root (who reads everything), else "nobody" in a forked child. The test's own folders must
// let "nobody" reach what the body reads.
int run_unprivileged(const std::function<int()>& body);

}  // namespace hx::test
