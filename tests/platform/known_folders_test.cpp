#include "platform/known_folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hx::platform {
namespace {

constexpr const char* kVariables[] = {"APPDATA", "LOCALAPPDATA",    "TEMP",          "USERPROFILE",
                                      "HOME",    "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"};

// Clears every variable the lookup reads, and puts the test runner's values back afterwards.
class KnownFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

struct FolderCase {
  const char* label;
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
    for (const char* name : kVariables) unsetenv(name);
    for (const auto& [name, value] : c.environment) setenv(name.c_str(), value.c_str(), 1);
    EXPECT_EQ(known_folder(c.folder), std::filesystem::path(c.expected)) << c.label;
  }
}

TEST_F(KnownFolders, WithoutHomeFallsBackToThePasswordDatabase) {
  const passwd* entry = getpwuid(geteuid());
  ASSERT_NE(entry, nullptr);
  const std::filesystem::path home(entry->pw_dir);
  EXPECT_EQ(known_folder(KnownFolder::UserProfile), home);
  EXPECT_EQ(known_folder(KnownFolder::AppData), home / ".config");
  EXPECT_EQ(known_folder(KnownFolder::LocalAppData), home / ".local" / "share");
}

}  // namespace
}  // namespace hx::platform
