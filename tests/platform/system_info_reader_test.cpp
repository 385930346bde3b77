// The machine's own reader, checked against what the kernel reports through other calls.

#include "platform/system_info.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>

namespace hx::platform {
namespace {

TEST(MachineReader, CountsProcessorsAndMemoryAsTheKernelDoes) {
  auto& reader = system_info_reader();
  // The count must be of online processors, since _SC_NPROCESSORS_ONLN leaves out any that are
  // configured but switched off.
  EXPECT_EQ(reader.cpu().per_cpu.size(), static_cast<std::size_t>(sysconf(_SC_NPROCESSORS_ONLN)));
  struct sysinfo kernel {};
  ASSERT_EQ(sysinfo(&kernel), 0);
  // totalram counts units of mem_unit bytes, which is not 1 on every machine. Widening to 64 bits
  // before the multiplication keeps the product whole where unsigned long has 32 bits.
  EXPECT_EQ(reader.memory().total_bytes, std::uint64_t{kernel.totalram} * kernel.mem_unit);
  EXPECT_GT(reader.memory().available_bytes, 0u);
  EXPECT_LE(reader.memory().available_bytes, reader.memory().total_bytes);
}

TEST(MachineReader, NamesTheHostAndTheSystem) {
  char name[HOST_NAME_MAX + 1] = {};
  // The call is told of one byte less than the zeroed buffer holds, so the last byte stays NUL and
  // the name is terminated even at its greatest length.
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  EXPECT_EQ(system_info_reader().host_name(), std::string(name));
  if (std::filesystem::exists("/etc/os-release")) {
    auto os = system_info_reader().os();
    ASSERT_TRUE(os.name);
    EXPECT_FALSE(os.name->empty());
  }
}

TEST(MachineReader, ListsThisProcessWithItsParentAndExecutable) {
  auto processes = system_info_reader().processes();
  auto self = std::find_if(processes.begin(), processes.end(),
                           [](const auto& p) { return p.pid == static_cast<unsigned>(getpid()); });
  ASSERT_NE(self, processes.end());
  EXPECT_EQ(self->parent_pid, static_cast<std::uint32_t>(getppid()));
  EXPECT_EQ(self->exe_path, std::filesystem::read_symlink("/proc/self/exe").string());
  // The whole file name is expected. The kernel's own short name for a process holds at most 15
  // characters, so a longer test binary would show up cut if the reader used that alone.
  EXPECT_EQ(self->name, std::filesystem::path(*self->exe_path).filename().string());
  EXPECT_GT(self->memory_bytes, 0u);
}

TEST(MachineReader, SizesTheRootVolumeAsStatvfsDoes) {
  auto disks = system_info_reader().disks();
  auto root =
      std::find_if(disks.begin(), disks.end(), [](const auto& d) { return d.mount_point == "/"; });
  ASSERT_NE(root, disks.end());
  struct statvfs sizes {};
  ASSERT_EQ(statvfs("/", &sizes), 0);
  // statvfs counts f_blocks in units of f_frsize; multiplying by f_bsize, the preferred transfer
  // size, can give another total.
  EXPECT_EQ(root->total_bytes, std::uint64_t{sizes.f_blocks} * sizes.f_frsize);
  for (const auto& disk : disks) {
    EXPECT_NE(disk.file_system, "proc");
    EXPECT_NE(disk.file_system, "tmpfs");
  }
}

TEST(MachineReader, ListsTheLoopbackInterface) {
  auto interfaces = system_info_reader().interfaces();
  EXPECT_TRUE(std::any_of(interfaces.begin(), interfaces.end(),
                          [](const auto& i) { return i.name == "lo"; }));
}

}  // namespace
}  // namespace hx::platform
