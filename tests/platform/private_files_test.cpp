// Owner-only folders and files: made so when new, tightened when they exist, never through a link.

#include "platform/private_files.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace hx::platform {
namespace {

namespace fs = std::filesystem;
using test::mode_of;
using test::read_file;
using test::TempFolder;
using test::write_file;


// Missing parents are created with the same 0700 mode as the last folder, so a new path has no
// wider folder above its private one. A regular file at the path is an error.
TEST(PrivateFolder, IsCreatedOwnerOnlyAndTightenedWhenItExists) {
  TempFolder temp;
  const fs::path root = temp.path();
  EXPECT_TRUE(make_private_folder(root / "a" / "b").has_value());
  EXPECT_EQ(mode_of(root / "a"), 0700u);
  EXPECT_EQ(mode_of(root / "a" / "b"), 0700u);

  ASSERT_EQ(::mkdir((root / "open").c_str(), 0777), 0);
  // The umask can remove bits from the mode given to mkdir, so chmod sets 0777 exactly and the
  // tightening has something to remove.
  ASSERT_EQ(::chmod((root / "open").c_str(), 0777), 0);
  EXPECT_TRUE(make_private_folder(root / "open").has_value());
  EXPECT_EQ(mode_of(root / "open"), 0700u);

  write_file(root / "file", "x");
  EXPECT_FALSE(make_private_folder(root / "file").has_value());
}

// Creating gives an empty 0600 file, while an existing file keeps its content and only its mode
// changes.
TEST(PrivateFile, IsCreatedOwnerOnlyTightenedWhenItExistsAndNeverThroughALink) {
  TempFolder temp;
  const fs::path root = temp.path();
  EXPECT_TRUE(make_private_file(root / "new.db").has_value());
  EXPECT_EQ(mode_of(root / "new.db"), 0600u);
  EXPECT_EQ(read_file(root / "new.db"), "");

  write_file(root / "old.db", "kept");
  ASSERT_EQ(::chmod((root / "old.db").c_str(), 0644), 0);
  EXPECT_TRUE(make_private_file(root / "old.db").has_value());
  EXPECT_EQ(mode_of(root / "old.db"), 0600u);
  EXPECT_EQ(read_file(root / "old.db"), "kept");

  fs::create_symlink(root / "old.db", root / "link.db");
  // The call above tightened this file to 0600. Widening it again makes a change through the link
  // visible: had the link been followed, the mode would be 0600 instead of 0644.
  ASSERT_EQ(::chmod((root / "old.db").c_str(), 0644), 0);
  EXPECT_FALSE(make_private_file(root / "link.db").has_value());
  EXPECT_EQ(mode_of(root / "old.db"), 0644u);
}

// Unlike the parent folders, the last folder is checked for what it is and who owns it, and each
// refusal carries the system's text for the matching error code.
TEST(OwnPrivateFolder, IsOwnerOnlyAndRefusesALinkAFileOrAnotherUsersFolder) {
  TempFolder temp;
  const fs::path root = temp.path();
  EXPECT_TRUE(make_own_private_folder(root / "tmp" / "halvorix_vpn").has_value());
  EXPECT_EQ(mode_of(root / "tmp" / "halvorix_vpn"), 0700u);

  ASSERT_EQ(::mkdir((root / "open").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((root / "open").c_str(), 0777), 0);
  EXPECT_TRUE(make_own_private_folder(root / "open").has_value());
  EXPECT_EQ(mode_of(root / "open"), 0700u);

  ASSERT_EQ(::mkdir((root / "target").c_str(), 0755), 0);
  fs::create_directory_symlink(root / "target", root / "planted");
  auto planted = make_own_private_folder(root / "planted");
  ASSERT_FALSE(planted);
  // This is the system text for ELOOP, so the link itself is the reason for the refusal, not the
  // state of its target.
  EXPECT_EQ(planted.error(), "Too many levels of symbolic links");
  EXPECT_EQ(mode_of(root / "target"), 0755u) << "the link's target is left alone";

  write_file(root / "file", "x");
  auto file = make_own_private_folder(root / "file");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "Not a directory");

  ASSERT_EQ(::mkdir((root / "theirs").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((root / "theirs").c_str(), 0777), 0);
  // Giving a folder away normally needs root; without that right the block is skipped and the rest
  // of the test still counts. When it does run, the process would usually be allowed to change the
  // mode too, so the refusal has to come from comparing the owner.
  if (::chown((root / "theirs").c_str(), 65534, 65534) == 0) {
    auto theirs = make_own_private_folder(root / "theirs");
    ASSERT_FALSE(theirs);
    EXPECT_EQ(theirs.error(), "Operation not permitted");
    EXPECT_EQ(mode_of(root / "theirs"), 0777u);
  }
}

// The folder must already exist as an own private folder before a file is written into it. The
// file name is passed apart from the folder, so that each can be checked for links.
TEST(NewPrivateFile, ReplacesAnEarlierFileOrLinkWithANewOwnerOnlyOne) {
  TempFolder temp;
  const fs::path folder = temp.path() / "halvorix_vpn";
  ASSERT_TRUE(make_own_private_folder(folder).has_value());
  EXPECT_TRUE(write_new_private_file(folder, "hx0.conf", "[Interface]\n").has_value());
  EXPECT_EQ(read_file(folder / "hx0.conf"), "[Interface]\n");
  EXPECT_EQ(mode_of(folder / "hx0.conf"), 0600u);

  // An earlier file of another mode and a planted link both give way to a new file.
  ASSERT_EQ(::chmod((folder / "hx0.conf").c_str(), 0644), 0);
  // Both the content and the mode change: 0644 becomes 0600, which a plain overwrite of the
  // existing file would not do.
  EXPECT_TRUE(write_new_private_file(folder, "hx0.conf", "second").has_value());
  EXPECT_EQ(read_file(folder / "hx0.conf"), "second");
  EXPECT_EQ(mode_of(folder / "hx0.conf"), 0600u);
  write_file(temp.path() / "victim", "untouched");
  // create_symlink fails when the name is already taken, so the earlier file is removed first.
  fs::remove(folder / "hx0.conf");
  fs::create_symlink(temp.path() / "victim", folder / "hx0.conf");
  EXPECT_TRUE(write_new_private_file(folder, "hx0.conf", "third").has_value());
  EXPECT_EQ(read_file(temp.path() / "victim"), "untouched");
  EXPECT_FALSE(fs::is_symlink(folder / "hx0.conf"));
  EXPECT_EQ(read_file(folder / "hx0.conf"), "third");

  // The folder itself may not be a link.
  fs::create_directory_symlink(folder, temp.path() / "planted");
  // The folder behind this link is the one that accepted the writes above, so only the link in the
  // path can cause the error.
  auto through_link = write_new_private_file(temp.path() / "planted", "hx0.conf", "x");
  ASSERT_FALSE(through_link);
  EXPECT_EQ(through_link.error(), "Too many levels of symbolic links");
}

TEST(OwnFolderRemoval, RemovesOnlyWhatThisUserPutThereAndNeverFollowsALink) {
  TempFolder temp;
  const fs::path root = temp.path();
  write_file(root / "mine" / "hx0.conf", "key");
  write_file(root / "target" / "keep.txt", "kept");
  // A link inside the removed folder must be deleted as an entry of its own; descending into it
  // would delete keep.txt.
  fs::create_directory_symlink(root / "target", root / "mine" / "inner-link");
  remove_own_folder(root / "mine");
  // symlink_status looks at the name itself. A check that follows links would report a leftover
  // dangling link as gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "mine")));
  EXPECT_EQ(read_file(root / "target" / "keep.txt"), "kept");

  fs::create_directory_symlink(root / "target", root / "link");
  remove_own_folder(root / "link");
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "link")));
  EXPECT_EQ(read_file(root / "target" / "keep.txt"), "kept");

  // A missing folder is no error: the call simply returns.
  remove_own_folder(root / "missing");
  write_file(root / "theirs" / "file", "theirs");
  // Only the folder changes hands; the file inside still belongs to the test's user. The folder's
  // owner alone therefore decides that nothing is removed.
  if (::chown((root / "theirs").c_str(), 65534, 65534) == 0) {
    remove_own_folder(root / "theirs");
    EXPECT_EQ(read_file(root / "theirs" / "file"), "theirs");
  }
}

}  // namespace
}  // namespace hx::platform
