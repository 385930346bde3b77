// Owner-only folders and files: made so when new, tightened when they exist, never through a link.

#include "platform/private_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_folder.h"

namespace hx::platform {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempFolder;
using test::write_file;

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(PrivateFolder, IsCreatedOwnerOnlyAndTightenedWhenItExists) {
  TempFolder temp;
  const fs::path root = temp.path();
  EXPECT_EQ(make_private_folder(root / "a" / "b"), std::nullopt);
  EXPECT_EQ(mode_of(root / "a"), 0700u);
  EXPECT_EQ(mode_of(root / "a" / "b"), 0700u);

  ASSERT_EQ(::mkdir((root / "open").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((root / "open").c_str(), 0777), 0);
  EXPECT_EQ(make_private_folder(root / "open"), std::nullopt);
  EXPECT_EQ(mode_of(root / "open"), 0700u);

  write_file(root / "file", "x");
  EXPECT_NE(make_private_folder(root / "file"), std::nullopt);
}

TEST(PrivateFile, IsCreatedOwnerOnlyTightenedWhenItExistsAndNeverThroughALink) {
  TempFolder temp;
  const fs::path root = temp.path();
  EXPECT_EQ(make_private_file(root / "new.db"), std::nullopt);
  EXPECT_EQ(mode_of(root / "new.db"), 0600u);
  EXPECT_EQ(read_file(root / "new.db"), "");

  write_file(root / "old.db", "kept");
  ASSERT_EQ(::chmod((root / "old.db").c_str(), 0644), 0);
  EXPECT_EQ(make_private_file(root / "old.db"), std::nullopt);
  EXPECT_EQ(mode_of(root / "old.db"), 0600u);
  EXPECT_EQ(read_file(root / "old.db"), "kept");

  fs::create_symlink(root / "old.db", root / "link.db");
  ASSERT_EQ(::chmod((root / "old.db").c_str(), 0644), 0);
  EXPECT_NE(make_private_file(root / "link.db"), std::nullopt);
  EXPECT_EQ(mode_of(root / "old.db"), 0644u);
}

}  // namespace
}  // namespace hx::platform
