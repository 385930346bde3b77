#pragma once
// Where a scan of the whole machine starts, and the operating system's own folders that no
// response action may touch. The kernel's interface folders, which no walk enters, are refused
// where folders are opened for listing (folder_listing.h, entry_listing.h).

#include <filesystem>
#include <vector>

namespace hx::platform {

// Windows: each drive root from C:\ to Z:\ that exists. Linux: the root folder "/".
std::vector<std::filesystem::path> whole_machine_roots();

// True for an absolute, resolved path in or below a folder of the operating system's own, whose
// files no response action may touch. Windows: %WINDIR%, both Program Files folders and
// %ProgramData%. Linux: /bin, /boot, /dev, /etc, /lib*, /proc, /run, /sbin, /sys, /usr and /var
// (but not /var/tmp, which is for anyone's files).
bool is_operating_system_path(const std::filesystem::path& resolved);

}  // namespace hx::platform
