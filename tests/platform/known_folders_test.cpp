/*
 * Checks which path known_folder gives for a set of environment variables, and how xdg_user_dir
 * reads one entry from the text of a user-dirs.dirs file. The fixture starts each of its tests
 * with the listed variables unset, so a result depends only on what the test sets itself. Most
 * lookups are compared as plain paths that need not exist, while the download folder is tested
 * with real folders because its answer depends on what is on disk. The parser tests pass text and
 * home directly and need no fixture.
 */
#include "platform/known_folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace hx::platform {
namespace {

// A variable that the lookup reads but this list lacks would let the test runner's own value leak
// into the results. Both the fixture and the table test clear from this list.
constexpr const char* kVariables[] = {"APPDATA",       "LOCALAPPDATA", "TEMP",
                                      "USERPROFILE",   "HOME",         "XDG_CONFIG_HOME",
                                      "XDG_DATA_HOME", "TMPDIR",       "XDG_DOWNLOAD_DIR"};

// Clears every variable the lookup reads, and puts the test runner's values back afterwards.
class KnownFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      // The value is copied before unsetenv, which may invalidate the pointer from getenv. An
      // empty optional records "was not set", so a variable that was set to an empty text is
      // restored as such.
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        // A variable that was unset before the test may have been set by it, so it has to be
        // removed again.
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

struct FolderCase {
  const char* label;
  // Variables absent from this map stay unset for the case; one mapped to an empty text is set but
  // empty, which the lookup must treat the same way.
  std::map<std::string, std::string> environment;
  KnownFolder folder;
  const char* expected;
};

TEST_F(KnownFolders, WindowsVariableFirstThenXdgThenHome) {
  const std::vector<FolderCase> cases = {
      {"APPDATA wins",
       {{"APPDATA", "/w/roaming"}, {"XDG_CONFIG_HOME", "/x/config"}, {"HOME", "/h"}},
       KnownFolder::AppData,
       "/w/roaming"},
      {"empty APPDATA counts as unset",
       {{"APPDATA", ""}, {"XDG_CONFIG_HOME", "/x/config"}, {"HOME", "/h"}},
       KnownFolder::AppData,
       "/x/config"},
      {"config under HOME", {{"HOME", "/h"}}, KnownFolder::AppData, "/h/.config"},
      {"relative XDG_CONFIG_HOME ignored",
       {{"XDG_CONFIG_HOME", "rel/config"}, {"HOME", "/h"}},
       KnownFolder::AppData,
       "/h/.config"},
      {"LOCALAPPDATA wins",
       {{"LOCALAPPDATA", "/w/local"}, {"XDG_DATA_HOME", "/x/data"}, {"HOME", "/h"}},
       KnownFolder::LocalAppData,
       "/w/local"},
      {"XDG_DATA_HOME",
       {{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/h"}},
       KnownFolder::LocalAppData,
       "/x/data"},
      {"data under HOME",
       {{"LOCALAPPDATA", ""}, {"HOME", "/h"}},
       KnownFolder::LocalAppData,
       "/h/.local/share"},
      {"TEMP wins", {{"TEMP", "/w/temp"}, {"TMPDIR", "/x/tmp"}}, KnownFolder::Temp, "/w/temp"},
      {"TMPDIR", {{"TEMP", ""}, {"TMPDIR", "/x/tmp"}}, KnownFolder::Temp, "/x/tmp"},
      {"no temp variables", {}, KnownFolder::Temp, "/tmp"},
      {"USERPROFILE wins",
       {{"USERPROFILE", "/w/user"}, {"HOME", "/h"}},
       KnownFolder::UserProfile,
       "/w/user"},
      {"HOME", {{"USERPROFILE", ""}, {"HOME", "/h"}}, KnownFolder::UserProfile, "/h"},
  };
  for (const FolderCase& c : cases) {
    // SetUp clears only once per test, so each row has to clear again. Otherwise APPDATA from the
    // first row would still win in the row that expects /h/.config.
    for (const char* name : kVariables) unsetenv(name);
    for (const auto& [name, value] : c.environment) setenv(name.c_str(), value.c_str(), 1);
    EXPECT_EQ(known_folder(c.folder), std::filesystem::path(c.expected)) << c.label;
  }
}

// SetUp has removed HOME and USERPROFILE, which leaves the effective user's password entry as the
// source of the home folder. The config and data folders are then built below it.
TEST_F(KnownFolders, WithoutHomeFallsBackToThePasswordDatabase) {
  const passwd* entry = getpwuid(geteuid());
  ASSERT_NE(entry, nullptr);
  // The path takes a copy of pw_dir, because getpwuid returns storage that a later password lookup
  // in known_folder may overwrite.
  const std::filesystem::path home(entry->pw_dir);
  EXPECT_EQ(known_folder(KnownFolder::UserProfile), home);
  EXPECT_EQ(known_folder(KnownFolder::AppData), home / ".config");
  EXPECT_EQ(known_folder(KnownFolder::LocalAppData), home / ".local" / "share");
}

// Saves land in the download folder the desktop names, and in the home folder when it names
// none or names one that is not there.
TEST_F(KnownFolders, DownloadFolderFromXdgElseHome) {
  test::TempFolder home;
  const auto downloads = home.path() / "Téléchargements";
  std::filesystem::create_directories(downloads);
  setenv("HOME", home.path().c_str(), 1);
  EXPECT_EQ(known_folder(KnownFolder::Download), home.path()) << "no XDG folder named";

  // XDG_CONFIG_HOME is unset here, so the file is looked for in .config under HOME. Its $HOME has
  // to expand to the temporary folder for the result to match.
  test::write_file(
      home.path() / ".config" / "user-dirs.dirs",
      "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n");
  EXPECT_EQ(known_folder(KnownFolder::Download), downloads);

  // Nothing exists under this folder, so the user-dirs.dirs written above is no longer found and
  // the answer falls back to home.
  setenv("XDG_CONFIG_HOME", (home.path() / "elsewhere").c_str(), 1);
  EXPECT_EQ(known_folder(KnownFolder::Download), home.path()) << "user-dirs.dirs of that folder";
  unsetenv("XDG_CONFIG_HOME");

  // The file in .config names an existing folder again at this point, yet home is expected: the
  // variable outranks the file, and a missing folder leads to home, not back to the file.
  setenv("XDG_DOWNLOAD_DIR", (home.path() / "missing").c_str(), 1);
  EXPECT_EQ(known_folder(KnownFolder::Download), home.path()) << "a folder that is not there";
  setenv("XDG_DOWNLOAD_DIR", downloads.c_str(), 1);
  // USERPROFILE would win for the user profile folder, but it must not displace a download folder
  // that is named and exists.
  setenv("USERPROFILE", "/w/user", 1);
  EXPECT_EQ(known_folder(KnownFolder::Download), downloads);
}

// Only a quoted value that is absolute or starts with $HOME is accepted, and the name must match
// in full up to the equals sign. In the escaped case the file text holds a \"b\" and the result is
// /h/a "b". The lone quote checks that one character is not taken as both the opening and the
// closing mark.
TEST(XdgUserDirs, ReadsTheNamedLineAsXdgUserDirsWritesIt) {
  const std::filesystem::path home = "/h";
  struct {
    const char* label;
    const char* text;
    std::optional<std::filesystem::path> expected;
  } cases[] = {
      {"under HOME", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/h/Downloads"},
      {"absolute, CRLF and blanks", "  XDG_DOWNLOAD_DIR=\"/data/dl\"  \r\n", "/data/dl"},
      {"HOME itself", "XDG_DOWNLOAD_DIR=\"$HOME\"", "/h"},
      {"escaped quote", "XDG_DOWNLOAD_DIR=\"$HOME/a \\\"b\\\"\"", "/h/a \"b\""},
      {"the last line counts", "XDG_DOWNLOAD_DIR=\"$HOME/one\"\nXDG_DOWNLOAD_DIR=\"$HOME/two\"\n",
       "/h/two"},
      {"other folders only", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
      {"a longer name", "XDG_DOWNLOAD_DIRS=\"$HOME/x\"\n", std::nullopt},
      {"relative", "XDG_DOWNLOAD_DIR=\"Downloads\"\n", std::nullopt},
      {"another variable", "XDG_DOWNLOAD_DIR=\"$USER/x\"\n", std::nullopt},
      {"unquoted", "XDG_DOWNLOAD_DIR=$HOME/x\n", std::nullopt},
      {"commented out", "# XDG_DOWNLOAD_DIR=\"$HOME/x\"\n", std::nullopt},
      {"only a quote", "XDG_DOWNLOAD_DIR=\"", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(xdg_user_dir(c.text, "XDG_DOWNLOAD_DIR", home), c.expected) << c.label;
}

}  // namespace
}  // namespace hx::platform
