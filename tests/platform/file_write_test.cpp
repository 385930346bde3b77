// Whole-file writes: the old content or the new, never half, and never through a planted link.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/file_write.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using hx::platform::write_file_atomically;

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

unsigned mode_of(const fs::path& file) {
  struct stat info {};
  ::stat(file.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(FileWrite, CreatesOrReplacesKeepingTheExistingMode) {
  hx::test::TempFolder folder;
  fs::path file = folder.path() / "export.json";
  ASSERT_TRUE(write_file_atomically(file, "first", 0640));
  EXPECT_EQ(read(file), "first");
  EXPECT_EQ(mode_of(file), 0640u);
  ::chmod(file.c_str(), 0600);
  ASSERT_TRUE(write_file_atomically(file, std::string("sec\0ond", 7)));
  EXPECT_EQ(read(file), std::string("sec\0ond", 7));
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
      << "no temporary file is left behind";
}

TEST(FileWrite, ReplacesALinkInsteadOfWritingThroughIt) {
  hx::test::TempFolder folder;
  fs::path victim = folder.path() / "victim";
  hx::test::write_file(victim, "keep me");
  fs::path target = folder.path() / "report.csv";
  fs::create_symlink(victim, target);
  fs::create_symlink(victim, folder.path() / "report.csv.partial");
  ASSERT_TRUE(write_file_atomically(target, "a,b\n"));
  EXPECT_EQ(read(victim), "keep me");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(read(target), "a,b\n");
}

TEST(FileWrite, FailsWithoutTouchingAnything) {
  hx::test::TempFolder folder;
  auto missing = write_file_atomically(folder.path() / "no" / "such" / "file", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
  fs::path target = folder.path() / "a-folder";
  fs::create_directory(target);
  EXPECT_FALSE(write_file_atomically(target, "x"));
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

}  // namespace
