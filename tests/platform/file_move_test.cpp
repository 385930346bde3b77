// Moving real files into a folder: on one volume, across volumes, onto a taken name, links on
// the way, files swapped since they were found, files that cannot be deleted, and the modes a
// moved file and a private folder end up with.

#include "platform/file_move.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_folder.h"

namespace hx::platform {
namespace {

namespace fs = std::filesystem;
using test::mode_of;
using test::read_file;
using test::TempFolder;
using test::write_file;

// A folder on another volume than the temporary folder, when the machine has one.
std::optional<fs::path> other_volume() {
  struct stat temp {
  }, shm{};
  if (::stat(fs::temp_directory_path().c_str(), &temp) != 0 || ::stat("/dev/shm", &shm) != 0 ||
      temp.st_dev == shm.st_dev)
    return std::nullopt;
  return fs::path("/dev/shm");
}

// Moves `source` into `folder` as `name`, as the file it is now.
MoveOutcome move(const fs::path& source, const fs::path& folder, const std::string& name) {
  auto identity = regular_file_identity(source);
  return identity ? move_file_into(source, *identity, folder, name) : MoveOutcome::NotTheSameFile;
}


TEST(FileMove, ARenameMovesTheFileAndNeverReplacesAnother) {
  TempFolder temp;
  const fs::path root = temp.path();
  write_file(root / "a.txt", "first");
  write_file(root / "b.txt", "second");
  write_file(root / "taken", "already here");

  EXPECT_EQ(move(root / "a.txt", root, "moved"), MoveOutcome::Moved);
  EXPECT_FALSE(fs::exists(root / "a.txt"));
  EXPECT_EQ(read_file(root / "moved"), "first");

  EXPECT_EQ(move(root / "b.txt", root, "taken"), MoveOutcome::DestinationTaken);
  EXPECT_EQ(read_file(root / "b.txt"), "second");
  EXPECT_EQ(read_file(root / "taken"), "already here");

  EXPECT_EQ(move_file_into(root / "missing", {1, 2}, root, "x"), MoveOutcome::NotTheSameFile);
  EXPECT_FALSE(fs::exists(root / "x"));
}

TEST(FileMove, AMovedFileIsOwnerOnlyAndCannotBeRun) {
  TempFolder temp;
  const fs::path root = temp.path();
  write_file(root / "tool", "MZ");
  ASSERT_EQ(::chmod((root / "tool").c_str(), 04755), 0);  // setuid and runnable by all
  ASSERT_EQ(::mkdir((root / "vault").c_str(), 0700), 0);

  EXPECT_EQ(move(root / "tool", root / "vault", "tool.quarantined"), MoveOutcome::Moved);
  EXPECT_EQ(mode_of(root / "vault" / "tool.quarantined"), 0600u);
}

TEST(FileMove, ALinkIsNeitherMovedNorFollowed) {
  TempFolder temp;
  const fs::path root = temp.path();
  write_file(root / "target.txt", "kept");
  fs::create_symlink(root / "target.txt", root / "link");

  EXPECT_EQ(regular_file_identity(root / "link"), std::nullopt);
  // Even with the identity of the file it points to, the link is not that file.
  auto target = regular_file_identity(root / "target.txt");
  ASSERT_TRUE(target);
  EXPECT_EQ(move_file_into(root / "link", *target, root, "moved-link"),
            MoveOutcome::NotTheSameFile);
  EXPECT_TRUE(fs::is_symlink(root / "link"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "moved-link")));
  EXPECT_EQ(read_file(root / "target.txt"), "kept");
}

TEST(FileMove, AFolderSwappedForALinkLeadsNowhere) {
  TempFolder temp;
  const fs::path root = temp.path();
  write_file(root / "dir" / "evil.pdf.exe", "found");
  write_file(root / "elsewhere" / "evil.pdf.exe", "never scanned");
  auto found = regular_file_identity(root / "dir" / "evil.pdf.exe");
  ASSERT_TRUE(found);
  fs::rename(root / "dir", root / "old-dir");
  fs::create_directory_symlink(root / "elsewhere", root / "dir");

  EXPECT_EQ(move_file_into(root / "dir" / "evil.pdf.exe", *found, root, "q"),
            MoveOutcome::NotTheSameFile);
  EXPECT_EQ(read_file(root / "elsewhere" / "evil.pdf.exe"), "never scanned");
  // Nor into a destination folder reached through a link.
  fs::create_directory_symlink(root / "elsewhere", root / "vault-link");
  auto kept = regular_file_identity(root / "old-dir" / "evil.pdf.exe");
  ASSERT_TRUE(kept);
  EXPECT_EQ(move_file_into(root / "old-dir" / "evil.pdf.exe", *kept, root / "vault-link", "q"),
            MoveOutcome::Failed);
  EXPECT_EQ(read_file(root / "old-dir" / "evil.pdf.exe"), "found");
}

TEST(FileMove, AFileReplacedUnderItsNameIsLeftAlone) {
  TempFolder temp;
  const fs::path root = temp.path();
  write_file(root / "a.exe", "found");
  auto found = regular_file_identity(root / "a.exe");
  ASSERT_TRUE(found);
  // The found file lives on elsewhere, so its inode cannot be handed to the newcomer.
  fs::rename(root / "a.exe", root / "kept.exe");
  write_file(root / "other", "a different file");
  fs::rename(root / "other", root / "a.exe");

  EXPECT_EQ(move_file_into(root / "a.exe", *found, root, "q"), MoveOutcome::NotTheSameFile);
  EXPECT_EQ(read_file(root / "a.exe"), "a different file");
}

TEST(FileMove, AcrossVolumesAFileIsCopiedThenDeletedAndALinkIsNotCopied) {
  auto volume = other_volume();
  if (!volume) GTEST_SKIP() << "no second volume on this machine";
  TempFolder here;
  TempFolder there(*volume);
  write_file(here.path() / "f.bin", std::string("MZ\0\1binary", 10));
  ASSERT_EQ(::chmod((here.path() / "f.bin").c_str(), 0755), 0);
  write_file(here.path() / "g.bin", "g");
  write_file(there.path() / "taken", "old");
  fs::create_symlink(here.path() / "g.bin", here.path() / "link");

  EXPECT_EQ(move(here.path() / "f.bin", there.path(), "f.q"), MoveOutcome::Moved);
  EXPECT_FALSE(fs::exists(here.path() / "f.bin"));
  EXPECT_EQ(read_file(there.path() / "f.q"), std::string("MZ\0\1binary", 10));
  EXPECT_EQ(mode_of(there.path() / "f.q"), 0600u);

  EXPECT_EQ(move(here.path() / "g.bin", there.path(), "taken"), MoveOutcome::DestinationTaken);
  EXPECT_EQ(read_file(there.path() / "taken"), "old");
  EXPECT_TRUE(fs::exists(here.path() / "g.bin"));

  EXPECT_EQ(move(here.path() / "link", there.path(), "link.q"), MoveOutcome::NotTheSameFile);
  EXPECT_TRUE(fs::is_symlink(here.path() / "link"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(there.path() / "link.q")));
}

TEST(FileMove, AFileThatCannotBeDeletedIsReportedAsCopiedNotMoved) {
  TempFolder temp;
  const fs::path root = temp.path();
  write_file(root / "locked.txt", "locked");
  test::ScopedImmutable locked(root / "locked.txt");
  if (!locked.active()) GTEST_SKIP() << "this file system cannot mark a file immutable";

  EXPECT_EQ(move(root / "locked.txt", root, "copy"), MoveOutcome::CopiedSourceKept);
  EXPECT_EQ(read_file(root / "locked.txt"), "locked");
  EXPECT_EQ(read_file(root / "copy"), "locked");
}

}  // namespace
}  // namespace hx::platform
