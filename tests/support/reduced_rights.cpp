#include "support/reduced_rights.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

namespace hx::test {
namespace {

constexpr unsigned kChildSeconds = 60;
constexpr uid_t kNobody = 65534;

// While it lives, the process acts as "nobody"; the saved user stays root, so it can come back.
class EffectivelyNobody {
 public:
  EffectivelyNobody() {
    if (::setresgid(-1, kNobody, -1) != 0) return;
    if (::setresuid(-1, kNobody, -1) != 0) {
      (void)::setresgid(-1, 0, -1);
      return;
    }
    active_ = true;
  }
  ~EffectivelyNobody() {
    if (!active_) return;
    (void)::setresuid(-1, 0, -1);  // first: it gives back the right to change the group
    (void)::setresgid(-1, 0, -1);
  }
  EffectivelyNobody(const EffectivelyNobody&) = delete;
  EffectivelyNobody& operator=(const EffectivelyNobody&) = delete;

  bool active() const { return active_; }

 private:
  bool active_ = false;
};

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
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool enter_private_mount_namespace() {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

int run_unprivileged(const std::function<int()>& body) {
  if (::geteuid() != 0) return body();
  const EffectivelyNobody nobody;
  if (!nobody.active()) return kCannotSetUp;
  return body();
}

}  // namespace hx::test
