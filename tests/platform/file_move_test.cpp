// Moving real files: on one volume, across volumes, onto a taken name, links, and files that
// cannot be deleted.

#include "platform/file_move.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_folder.h"

namespace hx::platform {
namespace {

namespace fs = std::filesystem;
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

TEST(FileMove, ARenameMovesTheFileAndNeverReplacesAnother) {
  TempFolder temp;
  const fs::path root = temp.path();
  write_file(root / "a.txt", "first");
  write_file(root / "b.txt", "second");
  write_file(root / "taken", "already here");

  EXPECT_EQ(move_file_no_replace(root / "a.txt", root / "moved"), MoveOutcome::Moved);
  EXPECT_FALSE(fs::exists(root / "a.txt"));
  EXPECT_EQ(read_file(root / "moved"), "first");

  EXPECT_EQ(move_file_no_replace(root / "b.txt", root / "taken"), MoveOutcome::DestinationTaken);
  EXPECT_EQ(read_file(root / "b.txt"), "second");
  EXPECT_EQ(read_file(root / "taken"), "already here");

  EXPECT_EQ(move_file_no_replace(root / "missing", root / "x"), MoveOutcome::Failed);
  EXPECT_FALSE(fs::exists(root / "x"));
}

TEST(FileMove, ALinkIsMovedAsItselfAndItsTargetStays) {
  TempFolder temp;
  const fs::path root = temp.path();
  write_file(root / "target.txt", "kept");
  fs::create_symlink(root / "target.txt", root / "link");

  EXPECT_EQ(move_file_no_replace(root / "link", root / "moved-link"), MoveOutcome::Moved);
  EXPECT_TRUE(fs::is_symlink(root / "moved-link"));
  EXPECT_EQ(read_file(root / "target.txt"), "kept");
}

TEST(FileMove, AcrossVolumesAFileIsCopiedThenDeletedAndALinkIsNotCopied) {
  auto volume = other_volume();
  if (!volume) GTEST_SKIP() << "no second volume on this machine";
  TempFolder here;
  TempFolder there(*volume);
  write_file(here.path() / "f.bin", std::string("MZ\0\1binary", 10));
  write_file(here.path() / "g.bin", "g");
  write_file(there.path() / "taken", "old");
  fs::create_symlink(here.path() / "g.bin", here.path() / "link");

  EXPECT_EQ(move_file_no_replace(here.path() / "f.bin", there.path() / "f.q"), MoveOutcome::Moved);
  EXPECT_FALSE(fs::exists(here.path() / "f.bin"));
  EXPECT_EQ(read_file(there.path() / "f.q"), std::string("MZ\0\1binary", 10));

  EXPECT_EQ(move_file_no_replace(here.path() / "g.bin", there.path() / "taken"),
            MoveOutcome::DestinationTaken);
  EXPECT_EQ(read_file(there.path() / "taken"), "old");
  EXPECT_TRUE(fs::exists(here.path() / "g.bin"));

  EXPECT_EQ(move_file_no_replace(here.path() / "link", there.path() / "link.q"),
            MoveOutcome::Failed);
  EXPECT_TRUE(fs::is_symlink(here.path() / "link"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(there.path() / "link.q")));
}

TEST(FileMove, AFileThatCannotBeDeletedIsReportedAsCopiedNotMoved) {
  TempFolder temp;
  const fs::path root = temp.path();
  write_file(root / "locked.txt", "locked");
  test::ScopedImmutable locked(root / "locked.txt");
  if (!locked.active()) GTEST_SKIP() << "this file system cannot mark a file immutable";

  EXPECT_EQ(move_file_no_replace(root / "locked.txt", root / "copy"),
            MoveOutcome::CopiedSourceKept);
  EXPECT_EQ(read_file(root / "locked.txt"), "locked");
  EXPECT_EQ(read_file(root / "copy"), "locked");
}

}  // namespace
}  // namespace hx::platform
