// Files that decide something are read only when nobody but their owner can have written them.

#include "platform/protected_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_folder.h"

namespace hx::test {
namespace {

namespace fs = std::filesystem;

// Small enough that files just at and just over the limit are cheap to write.
constexpr std::uint64_t kLimit = 64;

TEST(ProtectedFile, ReadsAFileOnlyItsOwnerCanWrite) {
  TempFolder temp;
  const fs::path file = temp.path() / "config.json";
  write_file(file, "{\"a\":1}");
  struct Case {
    mode_t mode;
    bool read;
  };
  // The refused modes all carry the group write bit 020 or the others' write bit 002: 0620 has the
  // first, 0646 the second and 0666 both. Read bits for others do not matter, so 0644 passes.
  const Case cases[] = {{0600, true},  {0644, true},  {0400, true}, {0664, false},
                        {0666, false}, {0646, false}, {0620, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    EXPECT_EQ(platform::read_protected_file(file, kLimit).has_value(), c.read);
  }
  // The last row left the file at 0620, which would be refused.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  EXPECT_EQ(platform::read_protected_file(file, kLimit), "{\"a\":1}");
}

TEST(ProtectedFile, FollowsALinkToAProtectedFileButJudgesTheFileItself) {
  TempFolder temp;
  write_file(temp.path() / "real.json", "{}");
  ASSERT_EQ(::chmod((temp.path() / "real.json").c_str(), 0644), 0);
  // The relative target resolves against the link's own folder, not the working directory.
  fs::create_symlink("real.json", temp.path() / "link.json");
  EXPECT_EQ(platform::read_protected_file(temp.path() / "link.json", kLimit), "{}");
  // Only the target's mode changes, and the same link goes from readable to refused.
  ASSERT_EQ(::chmod((temp.path() / "real.json").c_str(), 0666), 0);
  EXPECT_EQ(platform::read_protected_file(temp.path() / "link.json", kLimit), std::nullopt);
}

TEST(ProtectedFile, AFileOfAnotherUserIsNotRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  TempFolder temp;
  const fs::path file = temp.path() / "config.json";
  write_file(file, "{}");
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  // Mode 0644 is accepted for an own file, so the foreign owner alone causes the refusal, even
  // though root could open the file.
  EXPECT_EQ(platform::read_protected_file(file, kLimit), std::nullopt);
  ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);  // root's own files count as the system's
  EXPECT_EQ(platform::read_protected_file(file, kLimit), "{}");
}

TEST(ProtectedFile, NoFolderPipeMissingOrOversizedFileIsRead) {
  TempFolder temp;
  fs::create_directory(temp.path() / "folder");
  // Opening a pipe for reading normally waits for a writer. None exists here, so the call must
  // refuse the pipe without blocking.
  ASSERT_EQ(::mkfifo((temp.path() / "pipe").c_str(), 0600), 0);
  // The limit is inclusive: 65 bytes are refused and 64 are read whole.
  write_file(temp.path() / "big", std::string(kLimit + 1, 'x'));
  write_file(temp.path() / "edge", std::string(kLimit, 'x'));
  ASSERT_EQ(::chmod((temp.path() / "big").c_str(), 0600), 0);
  ASSERT_EQ(::chmod((temp.path() / "edge").c_str(), 0600), 0);
  for (const char* name : {"folder", "pipe", "missing", "big"})
    EXPECT_EQ(platform::read_protected_file(temp.path() / name, kLimit), std::nullopt) << name;
  EXPECT_EQ(platform::read_protected_file(temp.path() / "edge", kLimit)->size(), kLimit);
}

}  // namespace
}  // namespace hx::test
