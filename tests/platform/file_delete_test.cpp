// Deleting the file a record names only when it is still the kind of file the record meant.

#include "platform/file_delete.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using hx::platform::delete_file_with_head;
using hx::platform::DeleteOutcome;

TEST(DeleteFileWithHead, DeletesOnlyARegularFileThatBeginsWithTheHead) {
  hx::test::TempFolder folder;
  const fs::path dir = folder.path();
  // The head is eight bytes long and the file goes on after it, so a match of the beginning is
  // enough. `short` holds just the first three of those bytes and must count as different, not as
  // a match of what is there.
  hx::test::write_file(dir / "container", "HLVRIX01 and the rest");
  hx::test::write_file(dir / "plain", "my thesis");
  hx::test::write_file(dir / "short", "HLV");
  // The target has the right head, so a deletion that followed the link would take it. The checks
  // after the loop show that both the link and its target remain.
  hx::test::write_file(dir / "target", "HLVRIX01 reached through a link");
  fs::create_symlink("target", dir / "link");
  fs::create_symlink("nowhere", dir / "dangling");
  fs::create_directory(dir / "folder");
  // The kind must be settled without a blocking open, because no one writes to this pipe.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

  const std::pair<const char*, DeleteOutcome> cases[] = {
      {"container", DeleteOutcome::Deleted},   {"plain", DeleteOutcome::HeadDiffers},
      {"short", DeleteOutcome::HeadDiffers},   {"link", DeleteOutcome::NotRegular},
      {"dangling", DeleteOutcome::NotRegular}, {"folder", DeleteOutcome::NotRegular},
      {"pipe", DeleteOutcome::NotRegular},     {"missing", DeleteOutcome::Missing},
  };
  for (const auto& [name, outcome] : cases) {
    EXPECT_EQ(delete_file_with_head(dir / name, "HLVRIX01").outcome, outcome) << name;
  }
  EXPECT_FALSE(fs::exists(dir / "container"));
  for (const char* kept : {"plain", "short", "target", "folder", "pipe"})
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir / kept))) << kept;
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(hx::test::read_file(dir / "target"), "HLVRIX01 reached through a link");
}

TEST(DeleteFileWithHead, APathWithANulNamesNothing) {
  hx::test::TempFolder folder;
  hx::test::write_file(folder.path() / "container", "HLVRIX01");
  // The length is given because a plain literal would end at the NUL. System calls stop there too
  // and would see the path of the existing `container`, so the path has to be refused before it
  // reaches them.
  const std::string with_nul = (folder.path() / "container").string() + std::string("\0x", 2);
  EXPECT_EQ(delete_file_with_head(with_nul, "HLVRIX01").outcome, DeleteOutcome::Missing);
  EXPECT_TRUE(fs::exists(folder.path() / "container"));
}

}  // namespace
