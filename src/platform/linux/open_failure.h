#pragma once
// The kind of an open's failure, from the system's error number. Internal to the platform library.

#include "platform/file_read.h"

namespace hx::platform::linux_files {

OpenFailure open_failure_of(int error);

}  // namespace hx::platform::linux_files
