// Listing folders and telling them apart, with real folders, files and links.

#include "platform/folder_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "platform/system_folders.h"
#include "support/temp_folder.h"

namespace hx::platform {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::write_file;

// Maps each name to whether it is a folder, so the order in which the file system lists entries
// does not matter. A name listed twice would collapse into one. A folder that does not open fails
// the test and gives an empty map.
std::map<std::string, bool> listed(const fs::path& folder) {
  auto opened = OpenFolder::open(folder);
  EXPECT_TRUE(opened) << folder;
  std::map<std::string, bool> out;
  if (!opened) return out;
  for (auto& entry : opened->entries()) out[entry.name] = entry.is_folder;
  return out;
}

TEST(FolderListing, EntriesTellFoldersFromEverythingElseFollowingLinks) {
  TempFolder temp;
  const fs::path root = temp.path();
  write_file(root / "file.txt", "x");
  fs::create_directory(root / "sub");
  fs::create_directory_symlink(root / "sub", root / "link-to-folder");
  fs::create_symlink(root / "file.txt", root / "link-to-file");
  fs::create_symlink(root / "missing", root / "dangling");
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);

  // A link takes the kind of its target. The dangling link has none, so it is listed as no folder
  // rather than left out; the pipe is classified without being opened for reading.
  std::map<std::string, bool> expected{{"file.txt", false},      {"sub", true},
                                       {"link-to-folder", true}, {"link-to-file", false},
                                       {"dangling", false},      {"pipe", false}};
  EXPECT_EQ(listed(root), expected);
}

TEST(FolderListing, OnlyFoldersOpenAndALinkSharesItsTargetsIdentity) {
  TempFolder temp;
  const fs::path root = temp.path();
  write_file(root / "file.txt", "x");
  fs::create_directory(root / "a");
  fs::create_directory(root / "b");
  fs::create_directory_symlink(root / "a", root / "link");

  EXPECT_EQ(OpenFolder::open(root / "file.txt").error(), "Not a directory");
  EXPECT_EQ(OpenFolder::open(root / "missing").error(), "No such file or directory");
  auto a = OpenFolder::open(root / "a");
  auto b = OpenFolder::open(root / "b");
  auto link = OpenFolder::open(root / "link");
  // All three must be open before the lines below reach into them.
  ASSERT_TRUE(a && b && link);
  // Opening follows the link, so both paths end at the same folder and share its identity. This is
  // what lets a walk recognise a folder it reaches by another name.
  EXPECT_EQ(a->id(), link->id());
  EXPECT_NE(a->id(), b->id());
  // An empty folder gives no entries, so "." and ".." are not reported.
  EXPECT_TRUE(a->entries().empty());
}

// Judged by the file system a folder lies on, not by where it is: memory file systems below /dev
// and /run hold ordinary files, /dev/shm among them.
TEST(FolderListing, KernelInterfacesAreRefusedWhereverTheyAreAndMemoryFoldersOpen) {
  TempFolder temp;
  // A refusal is the full error text, with the file system's name in it. /dev opens while /dev/pts
  // below it is refused, because devpts is a file system of its own mounted there.
  struct Case {
    fs::path folder;
    const char* refusal;  // nullptr: it opens
  } cases[] = {
      {"/proc", "Kernel interface file system (proc), not a folder of files"},
      {"/proc/self/fd", "Kernel interface file system (proc), not a folder of files"},
      {"/sys", "Kernel interface file system (sysfs), not a folder of files"},
      {"/dev/pts", "Kernel interface file system (devpts), not a folder of files"},
      {"/dev", nullptr},
      {"/dev/shm", nullptr},
      {"/run", nullptr},
      {"/", nullptr},
      {"/usr", nullptr},
      {temp.path(), nullptr},
  };
  for (const auto& c : cases) {
    if (!fs::is_directory(c.folder)) continue;  // not every machine has every one of them
    auto opened = OpenFolder::open(c.folder);
    if (c.refusal) {
      // The conditional avoids asking an opened folder for its error. If one opens by mistake,
      // "opened" is compared with the refusal and the test fails with a readable message.
      EXPECT_EQ(opened ? "opened" : opened.error(), c.refusal) << c.folder;
    } else {
      EXPECT_TRUE(opened) << c.folder << ": " << (opened ? "" : opened.error());
    }
  }
  // The link lies in an ordinary folder, but the file system judged is the one it leads to.
  fs::create_directory_symlink("/proc", temp.path() / "to-proc");
  EXPECT_FALSE(OpenFolder::open(temp.path() / "to-proc"));
}

TEST(SystemFolders, TheOperatingSystemsOwnFoldersAreKnownByTheirResolvedPath) {
  // Whole path components count, not leading characters: /etc/ssh matches, /etcetera does not.
  // /var/tmp and what lies below it are the exception inside /var, while /var/tmpfoo is not. "bin"
  // counts at the top but not as /srv/bin, and a relative path does not match at all.
  const std::vector<std::pair<fs::path, bool>> cases{
      {"/etc", true},      {"/etc/ssh", true},    {"/usr/local/bin", true}, {"/lib", true},
      {"/lib64", true},    {"/libx32/a", true},   {"/var", true},           {"/var/lib/dpkg", true},
      {"/var/tmp", false}, {"/var/tmp/x", false}, {"/var/tmpfoo", true},    {"/boot", true},
      {"/proc/1", true},   {"/dev/shm", true},    {"/run/user", true},      {"/sys", true},
      {"/sbin", true},     {"/bin", true},        {"/tmp", false},          {"/home/user", false},
      {"/", false},        {"/etcetera", false},  {"/usrdata", false},      {"etc/passwd", false},
      {"/opt/app", false}, {"/srv/bin", false},
  };
  for (const auto& [path, system] : cases)
    EXPECT_EQ(is_operating_system_path(path), system) << path;
}

TEST(SystemFolders, AWholeMachineScanStartsAtTheRoot) {
  // One root is enough, since all mounted file systems hang below it.
  EXPECT_EQ(whole_machine_roots(), std::vector<fs::path>{"/"});
}

}  // namespace
}  // namespace hx::platform
