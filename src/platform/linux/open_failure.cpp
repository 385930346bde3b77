#include "platform/linux/open_failure.h"

#include <cerrno>

#include "platform/error_text.h"

namespace hx::platform::linux_files {

OpenFailure open_failure_of(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:  // a file stands where a folder on the way should be
      return {OpenFault::Missing, system_reason(error), error};
    case EACCES:
    case EPERM:
      return {OpenFault::AccessDenied, system_reason(error), error};
    case ELOOP:  // O_NOFOLLOW met a link
      return {OpenFault::OtherKind, system_reason(error), error};
    default:
      return {OpenFault::Failed, system_reason(error), error};
  }
}

}  // namespace hx::platform::linux_files
