#pragma once
// Test bodies that must run with less than the test process has: in a forked copy of the process
// (a mount namespace of its own), or as a user whom file permissions refuse. Only a status comes
// back, so the body checks what it needs and returns 0 when all holds.

#include <functional>

namespace hx::test {

// The body's status when what it needs could not be set up (not root, no namespaces, no other
// user): the test skips rather than fails.
inline constexpr int kCannotSetUp = 77;

// The child's exit status, or -1 when it could not be started, ended by a signal or ran out of
// its minute. Fork only from a test whose process runs no other thread: a lock another thread
// held at the fork stays held in the child.
int run_in_forked_child(const std::function<int()>& body);

// In the child: mounts made from here on are its own and vanish with it.
bool enter_private_mount_namespace();

// The body run by a user whom permissions refuse what the test locked: as this process's user
// unless that is root (who reads everything), else with the effective user and group "nobody"
// (65534) for every thread of the process until the body returns. The test's own folders must
// let "nobody" reach what the body reads.
int run_unprivileged(const std::function<int()>& body);

}  // namespace hx::test
