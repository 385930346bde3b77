#pragma once
// Opening a folder for a walk on the Linux side: the kernel's interface file systems (proc, sysfs,
// cgroup, ...) are refused wherever they are mounted, since their entries are no files on a disk
// (some never end, some block a reader). Memory file systems (tmpfs, ramfs, devtmpfs) hold
// ordinary files, /dev/shm and /run/user/<uid> among them, and open like any other folder.
// Internal to the platform library.

#include <dirent.h>

#include <expected>
#include <string>

#include "platform/file_read.h"

namespace hx::platform::linux_files {

enum class LinkRule { Follow, Refuse };

// A stream over the folder `path` (relative to the folder `at`, or AT_FDCWD), which the caller
// then owns; on failure the system's reason, or for a kernel interface (OtherKind) one that
// names its file system. An automount point is never triggered: it stays autofs and is refused.
[[nodiscard]] std::expected<DIR*, OpenFailure> open_walkable_folder(int at, const char* path,
                                                                    LinkRule links);

}  // namespace hx::platform::linux_files
