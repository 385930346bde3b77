/*
 * Forks the process so that what a body changes about itself ends with the child, and hands the
 * parent one int in place of a result.
 */
#include "support/forked_child.h"

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

namespace hx::test {
namespace {

constexpr unsigned kChildSeconds = 60;

}  // namespace

int run_in_forked_child(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::alarm(kChildSeconds);  // a body stuck on what the fork left behind ends all the same
    int status = 1;
    try {
      status = body();
    } catch (const std::exception&) {
      status = 2;
    }
    // No exit handlers: they belong to the test process.
    ::_exit(status);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // An exit status keeps only 8 bits: a body that returns 256 reads as 0 here.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool enter_private_mount_namespace() {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  // A new namespace copies the old one's propagation, so without this recursive private remount a
  // later mount could still spread outside.
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool become_nobody() {
  constexpr gid_t kNobody = 65534;
  // The groups go first, since after setresuid the right to change them is gone. Setting the saved
  // ids too closes the way back to root.
  return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
         ::setresuid(kNobody, kNobody, kNobody) == 0;
}

int run_unprivileged(const std::function<int()>& body) {
  if (::geteuid() != 0) return body();
  return run_in_forked_child([&] { return become_nobody() ? body() : kChildCannotSetUp; });
}

}  // namespace hx::test
