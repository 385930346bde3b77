// /proc/PID/maps as Windows memory regions, on a fixture written in the kernel's format.

#include "platform/linux/proc_maps.h"

#include <gtest/gtest.h>

#include <tuple>

#include "support/source_paths.h"
#include "support/temp_folder.h"

namespace hx::platform::linux_sources {
namespace {

const std::filesystem::path kFixtures = test::fixtures_dir();

// base, size, state, protection, type
using Region =
    std::tuple<std::uint64_t, std::uint64_t, std::uint32_t, std::uint32_t, std::uint32_t>;

std::vector<Region> regions_of(std::string_view text, std::string_view executable) {
  std::vector<Region> out;
  for (const auto& r : parse_proc_maps(text, executable))
    out.emplace_back(r.base_address, r.size, r.state, r.protection, r.type);
  return out;
}

TEST(ProcMaps, EachLineIsOneRegionWithWindowsProtectionAndType) {
  const auto text = test::read_file(kFixtures / "proc/pid-maps");
  ASSERT_FALSE(text.empty());
  const std::vector<Region> expected = {
      // The executable's own mappings are image memory; its writable data is copy-on-write.
      {0x55d0c6a00000, 0x2000, kMemCommit, kPageReadOnly, kMemImage},
      {0x55d0c6a02000, 0x5000, kMemCommit, kPageExecuteRead, kMemImage},
      {0x55d0c6a07000, 0x2000, kMemCommit, kPageWriteCopy, kMemImage},
      // Heap and anonymous memory are private.
      {0x55d0c7f1b000, 0x21000, kMemCommit, kPageReadWrite, kMemPrivate},
      {0x7f3a1c000000, 0x21000, kMemCommit, kPageReadWrite, kMemPrivate},
      // Anonymous memory without any access is address space set aside.
      {0x7f3a1c021000, 0x3fdf000, kMemReserve, kPageNoAccess, kMemPrivate},
      {0x7f3a20400000, 0x10000, kMemCommit, kPageExecuteReadWrite, kMemPrivate},
      {0x7f3a20410000, 0x1000, kMemCommit, kPageExecute, kMemPrivate},
      {0x7f3a20411000, 0x1000, kMemCommit, kPageReadWrite, kMemPrivate},
      // A shared object is image memory, its gaps included.
      {0x7f3a20600000, 0x28000, kMemCommit, kPageReadOnly, kMemImage},
      {0x7f3a20628000, 0x175000, kMemCommit, kPageExecuteRead, kMemImage},
      {0x7f3a2079d000, 0x58000, kMemCommit, kPageNoAccess, kMemImage},
      {0x7f3a207f5000, 0x4000, kMemCommit, kPageExecuteWriteCopy, kMemImage},
      // Other files and shared memory are mapped; only private writable files copy on write.
      {0x7f3a20800000, 0x100000, kMemCommit, kPageReadOnly, kMemMapped},
      {0x7f3a20900000, 0x100000, kMemCommit, kPageReadWrite, kMemMapped},
      {0x7f3a20a00000, 0x10000, kMemCommit, kPageReadOnly, kMemMapped},
      {0x7f3a20a10000, 0x10000, kMemCommit, kPageWriteCopy, kMemMapped},
      {0x7f3a20a20000, 0x10000, kMemCommit, kPageReadWrite, kMemMapped},
      {0x7f3a20b00000, 0x1000, kMemCommit, kPageExecuteRead, kMemMapped},
      {0x7f3a20c00000, 0x1000, kMemCommit, kPageReadWrite, kMemPrivate},
      {0x7ffd5a7e5000, 0x21000, kMemCommit, kPageReadWrite, kMemPrivate},
      // The kernel's own pages count as image memory.
      {0x7ffd5a8fc000, 0x4000, kMemCommit, kPageReadOnly, kMemImage},
      {0x7ffd5a900000, 0x2000, kMemCommit, kPageExecuteRead, kMemImage},
      {0xffffffffff600000, 0x1000, kMemCommit, kPageExecute, kMemImage},
      // A line that is not one, an end before its start and short permissions are left out.
  };
  EXPECT_EQ(regions_of(text, "/usr/bin/probe"), expected);
}

TEST(ProcMaps, ADeletedExecutableIsStillTheImage) {
  const std::string line =
      "7f3a20b00000-7f3a20b01000 r-xp 00000000 08:01 4000   /tmp/old/probe (deleted)\n";
  EXPECT_EQ(
      regions_of(line, "/tmp/old/probe (deleted)"),
      (std::vector<Region>{{0x7f3a20b00000, 0x1000, kMemCommit, kPageExecuteRead, kMemImage}}));
  EXPECT_EQ(
      regions_of(line, ""),
      (std::vector<Region>{{0x7f3a20b00000, 0x1000, kMemCommit, kPageExecuteRead, kMemMapped}}));
}

TEST(ProcMaps, EmptyAndBrokenTextsGiveNoRegions) {
  for (std::string_view text :
       {"", "\n\n", "zz-yy r-xp 0 0 0", "1000-2000 r-xp 00000000 08:01", "1000 r-xp 0 0 0 x"})
    EXPECT_TRUE(parse_proc_maps(text, "").empty()) << text;
}

}  // namespace
}  // namespace hx::platform::linux_sources
