#include "platform/linux/walkable_folder.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "platform/error_text.h"
#include "platform/linux/descriptor.h"
#include "platform/linux/open_failure.h"

namespace hx::platform::linux_files {
namespace {

struct KernelFileSystem {
  std::uint32_t magic;  // statfs f_type, which some systems widen with its sign
  std::string_view name;
};

// The values <linux/magic.h> lacks are those the kernel's own sources define.
constexpr std::array<KernelFileSystem, 21> kKernelFileSystems{{
    {PROC_SUPER_MAGIC, "proc"},
    {SYSFS_MAGIC, "sysfs"},
    {CGROUP_SUPER_MAGIC, "cgroup"},
    {CGROUP2_SUPER_MAGIC, "cgroup2"},
    {DEVPTS_SUPER_MAGIC, "devpts"},
    {DEBUGFS_MAGIC, "debugfs"},
    {TRACEFS_MAGIC, "tracefs"},
    {SECURITYFS_MAGIC, "securityfs"},
    {PSTOREFS_MAGIC, "pstore"},
    {BPF_FS_MAGIC, "bpf"},
    {0x62656570, "configfs"},
    {0x65735543, "fusectl"},
    {0x19800202, "mqueue"},
    {HUGETLBFS_MAGIC, "hugetlbfs"},
    {BINFMTFS_MAGIC, "binfmt_misc"},
    {AUTOFS_SUPER_MAGIC, "autofs"},
    {EFIVARFS_MAGIC, "efivarfs"},
    {NSFS_MAGIC, "nsfs"},
    {SELINUX_MAGIC, "selinuxfs"},
    {SMACK_MAGIC, "smackfs"},
    {RDTGROUP_SUPER_MAGIC, "resctrl"},
}};

// The kernel interface `fd` lies on; nothing for a file system of files, or when it cannot tell.
std::optional<std::string_view> kernel_file_system(int fd) {
  struct statfs info {};
  if (::fstatfs(fd, &info) != 0) return std::nullopt;
  const auto magic = static_cast<std::uint32_t>(info.f_type);
  const auto* found = std::ranges::find(kKernelFileSystems, magic, &KernelFileSystem::magic);
  if (found == kKernelFileSystems.end()) return std::nullopt;
  return found->name;
}

OpenFailure refusal(std::string_view file_system) {
  return {OpenFault::OtherKind,
          fmt::format("Kernel interface file system ({}), not a folder of files", file_system)};
}

}  // namespace

std::expected<DIR*, OpenFailure> open_walkable_folder(int at, const char* path, LinkRule links) {
  const int nofollow = links == LinkRule::Refuse ? O_NOFOLLOW : 0;
  // A bare reference first: it does not trigger an automount, whose autofs it still shows.
  Descriptor probe(::openat(at, path, O_PATH | O_CLOEXEC | nofollow));
  if (!probe.valid()) return std::unexpected(open_failure_of(errno));
  if (auto kernel = kernel_file_system(probe.get())) return std::unexpected(refusal(*kernel));
  Descriptor folder(::openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | nofollow));
  if (!folder.valid()) {
    // The entry exists (the probe found it), so ENOTDIR means it is no folder.
    if (errno == ENOTDIR)
      return std::unexpected(OpenFailure{OpenFault::OtherKind, system_reason(errno)});
    return std::unexpected(open_failure_of(errno));
  }
  // The name may have been mounted over between the two looks.
  if (auto kernel = kernel_file_system(folder.get())) return std::unexpected(refusal(*kernel));
  DIR* stream = ::fdopendir(folder.get());
  if (stream == nullptr) return std::unexpected(open_failure_of(errno));
  (void)folder.release();  // the stream owns it now
  return stream;
}

}  // namespace hx::platform::linux_files
