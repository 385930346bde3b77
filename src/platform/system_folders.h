#pragma once
// Where a scan of the whole machine starts, and the operating system's own pseudo folders that no
// file walk may enter.

#include <filesystem>
#include <vector>

#include "platform/folder_listing.h"

namespace hx::platform {

// Windows: each drive root from C:\ to Z:\ that exists. Linux: the root folder "/".
std::vector<std::filesystem::path> whole_machine_roots();

// True for a folder of the kernel's pseudo file systems. On Linux: /proc, /sys, /dev and /run
// with everything mounted below them, and proc-like mounts (sysfs, cgroup, devpts, ...)
// wherever they are. Their files are not files on a disk; some never end, some block a reader.
bool is_system_pseudo_folder(const FolderId& folder);

// True for an absolute, resolved path in or below a folder of the operating system's own, whose
// files no response action may touch. Windows: %WINDIR%, both Program Files folders and
// %ProgramData%. Linux: /bin, /boot, /dev, /etc, /lib*, /proc, /run, /sbin, /sys, /usr and /var
// (but not /var/tmp, which is for anyone's files).
bool is_operating_system_path(const std::filesystem::path& resolved);

}  // namespace hx::platform
