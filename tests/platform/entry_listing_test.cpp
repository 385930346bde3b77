// Listing a folder with each entry's own metadata: links are seen as links, nothing is opened, and
// a sub-folder is entered only where a real folder stands.

#include "platform/entry_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <map>

#include "support/temp_folder.h"

namespace hx::test {
namespace {

namespace fs = std::filesystem;
using platform::EntryInfo;
using platform::EntryReader;
using platform::EntryType;

// Drains the reader into a map by name. `next()` has three answers: an error, an empty optional at
// the end of the folder, and an entry. An error is recorded as a test failure and ends the loop,
// so a broken folder gives the entries read so far and cannot loop for ever.
std::map<std::string, EntryInfo> list(EntryReader& reader) {
  std::map<std::string, EntryInfo> out;
  for (;;) {
    auto entry = reader.next();
    EXPECT_TRUE(entry) << entry.error();
    if (!entry || !*entry) return out;
    out.emplace((*entry)->name, **entry);
  }
}

TEST(EntryListing, ReportsEachEntrysOwnTypeSizeAndTime) {
  TempFolder temp;
  write_file(temp.path() / "file.txt", "12345");
  fs::create_directory(temp.path() / "sub");
  fs::create_symlink("file.txt", temp.path() / "link-to-file");
  fs::create_directory_symlink("sub", temp.path() / "link-to-folder");
  fs::create_symlink("nowhere", temp.path() / "dangling");
  // Opening a pipe for reading would block for want of a writer, so a listing that opened its
  // entries would hang here.
  ASSERT_EQ(::mkfifo((temp.path() / "pipe").c_str(), 0600), 0);
  // The first time is that of access and the second that of modification. They differ, so reading
  // the wrong one shows, and the 999,999 microseconds must be cut off and not rounded up to
  // 1,234,567,891.
  const timeval times[2] = {{1'000'000'000, 0}, {1'234'567'890, 999'999}};
  ASSERT_EQ(::utimes((temp.path() / "file.txt").c_str(), times), 0);

  auto reader = EntryReader::open(temp.path());
  ASSERT_TRUE(reader) << reader.error();
  auto entries = list(*reader);
  // Exactly the six entries made above, so the folder's own `.` and `..` must be left out. The
  // check has to stop the test, because `operator[]` below would quietly add an empty entry for a
  // name that is missing.
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries["file.txt"].type, EntryType::File);
  EXPECT_EQ(entries["file.txt"].size, 5u);
  EXPECT_EQ(entries["file.txt"].modified_seconds, 1'234'567'890);
  EXPECT_EQ(entries["sub"].type, EntryType::Folder);
  for (const char* link : {"link-to-file", "link-to-folder", "dangling"})
    EXPECT_EQ(entries[link].type, EntryType::Link) << link;
  EXPECT_EQ(entries["pipe"].type, EntryType::Other);

  struct stat sub {};
  ASSERT_EQ(::stat((temp.path() / "sub").c_str(), &sub), 0);
  // The node number is compared with the one `stat` gives, so an entry can be matched to the same
  // folder by its identity and not just by its name.
  EXPECT_EQ(entries["sub"].id.node, static_cast<std::uint64_t>(sub.st_ino));
}

// The link leads to the very folder that opens under its own name, so its refusal can come only
// from its being a link.
TEST(EntryListing, ASubFolderIsOpenedOnlyWhereNoLinkStands) {
  TempFolder temp;
  write_file(temp.path() / "sub" / "inner.txt", "x");
  fs::create_directory_symlink("sub", temp.path() / "link");
  write_file(temp.path() / "plain", "x");
  auto reader = EntryReader::open(temp.path());
  ASSERT_TRUE(reader);

  auto sub = reader->open_child("sub");
  ASSERT_TRUE(sub);
  EXPECT_EQ(list(*sub).count("inner.txt"), 1u);
  EXPECT_FALSE(reader->open_child("link"));
  EXPECT_EQ(reader->open_child("plain").error(), "Not a directory");
  EXPECT_EQ(reader->open_child("missing").error(), "No such file or directory");
}

// The opposite of `open_child`: the path handed to `open` may itself be a link, and the listing is
// then that of its target.
TEST(EntryListing, OpeningFollowsALinkGivenAsTheFolderItself) {
  TempFolder temp;
  write_file(temp.path() / "real" / "a", "x");
  fs::create_directory_symlink("real", temp.path() / "alias");
  auto reader = EntryReader::open(temp.path() / "alias");
  ASSERT_TRUE(reader);
  EXPECT_EQ(list(*reader).count("a"), 1u);
  EXPECT_EQ(EntryReader::open(temp.path() / "real" / "a").error(), "Not a directory");
  EXPECT_EQ(EntryReader::open(temp.path() / "none").error(), "No such file or directory");
}

TEST(EntryListing, OpeningItselfRefusesALinkAndNamesTheKindOfEachRefusal) {
  using platform::OpenFault;
  TempFolder temp;
  write_file(temp.path() / "real" / "a", "x");
  fs::create_directory_symlink("real", temp.path() / "alias");
  // `/proc` is a real folder, yet it gets the same fault as a link or a file, because its file
  // system is not one of stored files. Only the path that does not exist is `Missing`, so a caller
  // can tell absence from a wrong kind.
  const std::pair<fs::path, OpenFault> refused[] = {
      {temp.path() / "alias", OpenFault::OtherKind},
      {temp.path() / "real" / "a", OpenFault::OtherKind},
      {temp.path() / "none", OpenFault::Missing},
      {"/proc", OpenFault::OtherKind},
  };
  for (const auto& [path, fault] : refused) {
    auto opened = EntryReader::open_itself(path);
    ASSERT_FALSE(opened) << path;
    EXPECT_EQ(opened.error().fault, fault) << path;
  }
  auto real = EntryReader::open_itself(temp.path() / "real");
  ASSERT_TRUE(real);
  EXPECT_EQ(real->open_child_itself("a").error().fault, OpenFault::OtherKind);
  EXPECT_EQ(real->open_file("gone").error().fault, OpenFault::Missing);
  auto file = real->open_file("a");
  ASSERT_TRUE(file);
  // The size is the one seen at opening; the file holds the single byte `x`.
  EXPECT_EQ(file->size_when_opened(), 1u);
}

// What a reader's opening answers: "opened", or why not.
std::string outcome(const std::expected<EntryReader, std::string>& opened) {
  return opened ? "opened" : opened.error();
}

TEST(EntryListing, AKernelInterfaceIsRefusedAsTheFolderAndBelowAMemoryFolder) {
  EXPECT_EQ(outcome(EntryReader::open("/proc")),
            "Kernel interface file system (proc), not a folder of files");
  // Some machines and containers lack these mounts, and the test is then skipped instead of
  // failing.
  if (!fs::is_directory("/dev/pts") || !fs::is_directory("/dev/shm"))
    GTEST_SKIP() << "no /dev/pts or /dev/shm on this machine";
  auto dev = EntryReader::open("/dev");
  ASSERT_TRUE(dev) << dev.error();
  // `/dev` itself opens, but `pts` below it is a mount of another file system. The check must
  // therefore be made again for each child opened; checking the starting folder alone would let
  // this one through.
  EXPECT_EQ(outcome(dev->open_child("pts")),
            "Kernel interface file system (devpts), not a folder of files");
  EXPECT_EQ(outcome(dev->open_child("shm")), "opened");
}

}  // namespace
}  // namespace hx::test
