// Windows paths on Linux: drive C: is a folder beside the emulated state, and nothing reaches
// outside it.

#include "platform/windows_path.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace hx::platform {
namespace {

namespace fs = std::filesystem;

TEST(WindowsPath, MapsDriveCIntoItsFolderAndNothingElse) {
  const fs::path drive = "/state/drive_c";
  const struct {
    const char* windows;
    // Nothing means the path is refused: another drive, no separator after the colon, a network
    // share, or a `..` that would climb out of the drive. Doubled separators, `.` and a closing
    // separator drop out, so `C:\a\\.\b\` becomes a/b under the drive.
    std::optional<fs::path> mapped;
  } cases[] = {
      {"C:\\Program Files\\WireGuard\\wireguard.exe",
       drive / "Program Files" / "WireGuard" / "wireguard.exe"},
      {"c:/Program Files (x86)/WireGuard/wg.exe",
       drive / "Program Files (x86)" / "WireGuard" / "wg.exe"},
      {"C:\\a\\\\.\\b\\", drive / "a" / "b"},
      {"C:\\", drive},
      {"D:\\Program Files\\x", std::nullopt},
      {"C:relative", std::nullopt},
      {"Program Files\\x", std::nullopt},
      {"\\\\server\\share\\x", std::nullopt},
      {"C:\\Program Files\\..\\..\\etc\\passwd", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windows);
    EXPECT_EQ(path_under_drive_c(drive, c.windows), c.mapped);
  }
  // The letter comes back in upper case, and only when a colon and a separator of either kind
  // follow it; `C:relative` has no separator and so gives nothing.
  for (const auto& [windows, letter] :
       std::initializer_list<std::pair<const char*, std::optional<char>>>{
           {"C:\\Windows", 'C'},
           {"d:/data", 'D'},
           {"z:\\", 'Z'},
           {"C:relative", std::nullopt},
           {"1:\\x", std::nullopt},
           {"\\\\server\\share", std::nullopt},
           {"/home", std::nullopt}})
    EXPECT_EQ(windows_drive_letter(windows), letter) << windows;
  EXPECT_EQ(drive_c_beside("/home/u/.config/Halvorix/emulated-windows.json"),
            fs::path("/home/u/.config/Halvorix/drive_c"));
}

TEST(WindowsPath, ExistsWhenAnythingLiesAtThePlaceUnderTheSetDriveC) {
  test::TempFolder temp;
  const fs::path drive = temp.path() / "drive_c";
  test::write_file(drive / "Program Files" / "WireGuard" / "wireguard.exe", "");
  // The link's target does not exist, so a check that followed links would answer false for it.
  fs::create_directory_symlink("/nonexistent", drive / "dangling");
  // The folder set here holds for the whole process; the calls below take no drive argument and
  // use it.
  set_drive_c_folder(drive);
  EXPECT_TRUE(windows_path_exists("C:\\Program Files\\WireGuard\\wireguard.exe"));
  EXPECT_TRUE(windows_path_exists("C:\\Program Files\\WireGuard"));
  EXPECT_TRUE(windows_path_exists("C:\\dangling")) << "a link counts as itself";
  EXPECT_FALSE(windows_path_exists("C:\\Program Files (x86)\\WireGuard\\wireguard.exe"));
  EXPECT_FALSE(windows_path_exists("D:\\Program Files\\WireGuard\\wireguard.exe"));
  EXPECT_EQ(windows_path_on_host("c:/Program Files"), drive / "Program Files");
  EXPECT_EQ(windows_path_on_host("D:\\boot.ini"), std::nullopt);
  // The file still lies in the first folder, so finding it now would mean that the old folder was
  // still in use.
  set_drive_c_folder(temp.path() / "elsewhere");
  EXPECT_FALSE(windows_path_exists("C:\\Program Files\\WireGuard\\wireguard.exe"));
}

}  // namespace
}  // namespace hx::platform
