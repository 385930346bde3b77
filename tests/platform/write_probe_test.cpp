// The write probe on folders of the test's own: one it may write, one that refuses (injected,
// since tests run as root), a missing one, and one that already holds a file of the probe's name.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/write_probe.h"
#include "support/temp_folder.h"

namespace hx::test {
namespace {

namespace fs = std::filesystem;
using platform::WriteProbe;

constexpr const char* kProbe = ".halvorix_write_test";

// Gives names without their folder, so results can be compared whatever the temporary path is. The
// order of a directory listing is unspecified; callers therefore look at emptiness, the size or a
// single entry.
std::vector<fs::path> entries(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename());
  return out;
}

TEST(WriteProbe, AWritableFolderIsLeftAsItWas) {
  TempFolder folder;
  EXPECT_EQ(platform::probe_write_access(folder.path(), kProbe), WriteProbe::Writable);
  EXPECT_TRUE(entries(folder.path()).empty());
}

TEST(WriteProbe, AMissingFolderIsNotExamined) {
  TempFolder folder;
  int creates = 0;
  // Takes the place of the step that creates the file and fails as that step does, with a negative
  // errno value.
  const auto counting = [&](const fs::path&) {
    ++creates;
    return -EACCES;
  };
  EXPECT_EQ(platform::probe_write_access(folder.path() / "missing", kProbe, counting),
            WriteProbe::NotExamined);
  // Had the probe tried to create the file first, the injected error would have been counted here.
  // A missing folder must be told apart from one that refuses.
  EXPECT_EQ(creates, 0);
}

TEST(WriteProbe, AFolderThatRefusesTheFileIsReported) {
  TempFolder folder;
  const auto refusing = [](const fs::path&) { return -EACCES; };
  EXPECT_EQ(platform::probe_write_access(folder.path(), kProbe, refusing), WriteProbe::Refused);
}

TEST(WriteProbe, AnExistingFileOfTheNameIsNeitherEmptiedNorDeleted) {
  TempFolder folder;
  write_file(folder.path() / kProbe, "somebody's data");
  // A name already taken still counts as writable, but the file is not the probe's own: its text
  // and its entry must both survive.
  EXPECT_EQ(platform::probe_write_access(folder.path(), kProbe), WriteProbe::Writable);
  EXPECT_EQ(read_file(folder.path() / kProbe), "somebody's data");
  EXPECT_EQ(entries(folder.path()), std::vector<fs::path>{kProbe});
}

TEST(WriteProbe, ALinkOfTheNameIsNotFollowed) {
  TempFolder folder;
  write_file(folder.path() / "target.txt", "precious");
  // Opening through the link could empty the target, and tidying up afterwards could delete the
  // link; the checks below look for each of these.
  fs::create_symlink(folder.path() / "target.txt", folder.path() / kProbe);
  EXPECT_EQ(platform::probe_write_access(folder.path(), kProbe), WriteProbe::Writable);
  EXPECT_EQ(read_file(folder.path() / "target.txt"), "precious");
  EXPECT_TRUE(fs::is_symlink(folder.path() / kProbe));
  EXPECT_EQ(entries(folder.path()).size(), 2u);
}

TEST(WriteProbe, AProtectedFolderListNamesEachFolder) {
  const auto folders = platform::protected_system_folders();
  // Fatal on a wrong size, because the lines below index both elements.
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0].path, "/usr/bin");
  EXPECT_EQ(folders[0].label, "System Programs Directory");
  EXPECT_EQ(folders[1].path, "/etc");
  EXPECT_EQ(folders[1].label, "System Configuration Directory");
}

}  // namespace
}  // namespace hx::test
