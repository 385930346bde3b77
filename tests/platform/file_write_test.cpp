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

// Binary mode and the stream buffer copy carry NULs and line ends through unchanged. A file that
// cannot be opened reads as an empty string.
std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Keeps the permission bits with setuid, setgid and sticky, and drops the file type. It follows
// links, and gives 0 when `stat` fails, because `info` starts zeroed.
unsigned mode_of(const fs::path& file) {
  struct stat info {};
  ::stat(file.c_str(), &info);
  return info.st_mode & 07777;
}

// The mode argument counts for a new file: 0640 is asked for and found. The second write names no
// mode and must keep the 0600 set in between, although the content is replaced.
TEST(FileWrite, CreatesOrReplacesKeepingTheExistingMode) {
  hx::test::TempFolder folder;
  fs::path file = folder.path() / "export.json";
  ASSERT_TRUE(write_file_atomically(file, "first", 0640));
  EXPECT_EQ(read(file), "first");
  EXPECT_EQ(mode_of(file), 0640u);
  ::chmod(file.c_str(), 0600);
  // Seven bytes with a NUL in the middle: a writer that took the content as a C string would store
  // only "sec".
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
  // A second link waits at a name that a temporary file beside the target might plausibly take.
  // Writing through either link would change "keep me".
  fs::create_symlink(victim, folder.path() / "report.csv.partial");
  ASSERT_TRUE(write_file_atomically(target, "a,b\n"));
  EXPECT_EQ(read(victim), "keep me");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(read(target), "a,b\n");
}

// Two failures at different places: a parent folder that does not exist, and a target that is
// itself a folder. Neither may leave a new entry, so the final count is 1, the folder made here.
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

namespace {

using hx::platform::AtomicFileWriter;
using hx::platform::ReplacedFileMode;

// Counts direct entries only, hidden ones included, so a leftover temporary file shows up whatever
// its name is.
std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(AtomicFileWriter, TheTargetChangesOnlyWhenTheWholeFileIsCommitted) {
  hx::test::TempFolder folder;
  fs::path target = folder.path() / "report.pdf";
  hx::test::write_file(target, "old content");
  {
    // The inner scope makes the writer's destructor run before the checks that follow it; cleanup
    // happens there and not in a call.
    auto writer = AtomicFileWriter::create(target, 0600);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write("new "));
    EXPECT_EQ(read(target), "old content");
    // The target and the unfinished file lie side by side in one folder. A rename replaces a file
    // in one step only within one file system, which this placement provides.
    EXPECT_EQ(entries_in(folder.path()), 2u);
    // Dropped without a commit, as on any failure on the way.
  }
  EXPECT_EQ(read(target), "old content");
  EXPECT_EQ(entries_in(folder.path()), 1u) << "the unfinished file is gone";

  // A fresh writer starts from nothing: the result is "new content", without the "new " written by
  // the dropped one. Two writes show that pieces are appended in order.
  auto writer = AtomicFileWriter::create(target, 0600);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->write("new "));
  ASSERT_TRUE(writer->write("content"));
  ASSERT_TRUE(writer->commit());
  EXPECT_EQ(read(target), "new content");
  EXPECT_EQ(entries_in(folder.path()), 1u);
}

TEST(AtomicFileWriter, TheUnfinishedFileIsOwnerOnlyAndTheModeIsSetAtCommit) {
  hx::test::TempFolder folder;
  const fs::path target = folder.path() / "plain.txt";
  auto writer = AtomicFileWriter::create(target, 0640);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->write("secret"));
  // The target does not exist yet, so the one entry here is the unfinished file. It must be 0600
  // although 0640 was asked for, or others could read the content before the commit.
  for (const auto& entry : fs::directory_iterator(folder.path()))
    EXPECT_EQ(mode_of(entry.path()), 0600u) << entry.path();
  ASSERT_TRUE(writer->commit());
  EXPECT_EQ(mode_of(target), 0640u);
}

TEST(AtomicFileWriter, AReplacedFileKeepsItsModeUnlessTheModeIsImposed) {
  hx::test::TempFolder folder;
  const fs::path target = folder.path() / "registry.json";
  hx::test::write_file(target, "{}");
  ::chmod(target.c_str(), 0644);
  // 0600 is only the mode for a new file here; the existing 0644 wins. The next call passes the
  // same 0600 with `Replaced`, and then the argument wins over the existing mode.
  ASSERT_TRUE(hx::platform::write_file_atomically(target, "kept", 0600));
  EXPECT_EQ(mode_of(target), 0644u);
  ASSERT_TRUE(
      hx::platform::write_file_atomically(target, "imposed", 0600, ReplacedFileMode::Replaced));
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(read(target), "imposed");
}

TEST(AtomicFileWriter, ACommitThatCannotRenameLeavesNothingBehind) {
  hx::test::TempFolder folder;
  const fs::path target = folder.path() / "taken";
  fs::create_directory(target);
  hx::test::write_file(target / "inside", "kept");
  // Creating and writing succeed although a folder holds the name, since both touch only the
  // temporary file. The conflict comes out at the commit, whose result must therefore be checked.
  auto writer = AtomicFileWriter::create(target);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->write("x"));
  auto committed = writer->commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error(), "Is a directory");
  EXPECT_EQ(read(target / "inside"), "kept");
  // Only the folder remains: a failed commit also removes the temporary file.
  EXPECT_EQ(entries_in(folder.path()), 1u);
}

TEST(AtomicFileWriter, RefusesAnEmptyPathOrOneWithANul) {
  hx::test::TempFolder folder;
  auto empty = AtomicFileWriter::create("");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "No such file or directory");
  // Cut at the NUL, the path would name "a", and a file would appear under a name the caller did
  // not give. The count of 0 at the end rules that out.
  const std::string with_nul = (folder.path() / "a").string() + std::string("\0b", 2);
  auto writer = AtomicFileWriter::create(with_nul);
  ASSERT_FALSE(writer);
  EXPECT_EQ(writer.error(), "Invalid argument");
  EXPECT_EQ(entries_in(folder.path()), 0u);
}

}  // namespace
