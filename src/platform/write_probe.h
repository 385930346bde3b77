#pragma once
// Whether the current user can create files in a folder, found by creating one and deleting it
// at once. The probe file is created exclusively and never through a link, so it can neither
// empty nor reach a file that was already there.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hx::platform {

// A folder that only administrators should be able to write to.
struct ProtectedFolder {
  std::filesystem::path path;
  std::string label;  // "System32 Directory"
};

// Windows: C:\Windows\System32 and C:\Windows. Linux: /usr/bin and /etc.
std::vector<ProtectedFolder> protected_system_folders();

enum class WriteProbe {
  NotExamined,  // the folder is missing or its metadata cannot be read
  Refused,      // no file could be created in it
  Writable,     // a file was created (and deleted again)
};

// Creates a new file at a path and answers its open descriptor, or -errno. The real one creates
// exclusively without following a link (O_CREAT|O_EXCL|O_NOFOLLOW).
using ExclusiveCreate = std::function<int(const std::filesystem::path&)>;

// Probes `folder` with a file named `probe_name`; when that name is taken, with a unique name
// beside it. Only the file the probe created is deleted.
[[nodiscard]] WriteProbe probe_write_access(const std::filesystem::path& folder,
                                            std::string_view probe_name);
[[nodiscard]] WriteProbe probe_write_access(const std::filesystem::path& folder,
                                            std::string_view probe_name,
                                            const ExclusiveCreate& create);

}  // namespace hx::platform
