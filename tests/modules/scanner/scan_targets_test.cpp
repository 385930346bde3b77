// Which folders each kind of scan walks, from the environment of a real user profile.

#include "modules/scanner/scan_targets.h"

#include <gtest/gtest.h>

#include "support/temp_app_data.h"
#include "support/temp_folder.h"

namespace hx::scanner {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

// Gives each test a profile holding Downloads and Documents but no Desktop, plus a separate temp
// folder, and points the environment at both.
class ScanTargets : public ::testing::Test {
 protected:
  ScanTargets() {
    fs::create_directories(profile_ / "Downloads");
    fs::create_directories(profile_ / "Documents");  // no Desktop
    fs::create_directories(temp_dir_);
    env_.set("USERPROFILE", profile_.string());
    env_.set("TEMP", temp_dir_.string());
  }

  // Declared first because the two paths below are built from it, and members are initialised in
  // declaration order.
  test::TempFolder root_;
  fs::path profile_ = root_.path() / "profile";
  fs::path temp_dir_ = root_.path() / "temp-folder";
  test::ScopedEnv env_;
};

// A quick scan lists Downloads, Documents and the temp folder in that order. A type that is
// neither "quick" nor "full", the empty one included, falls back to the whole profile.
TEST_F(ScanTargets, EachScanTypeHasItsFolders) {
  struct Case {
    const char* scan_type;
    Paths targets;
  } cases[] = {
      {"quick", {profile_ / "Downloads", profile_ / "Documents", temp_dir_}},
      {"full", {"/"}},
      {"weird", {profile_}},
      {"", {profile_}},
      {"Quick", {profile_}},  // scan types are compared exactly
  };
  for (const auto& c : cases) EXPECT_EQ(scan_targets(c.scan_type), c.targets) << c.scan_type;
}

TEST_F(ScanTargets, MissingFoldersAreLeftOutExceptTheProfileOfAnOtherScan) {
  env_.set("TEMP", (root_.path() / "no-such-temp").string());
  env_.set("USERPROFILE", (root_.path() / "no-such-profile").string());
  // Downloads and Documents lie under the missing profile, so they drop out along with the temp
  // folder.
  EXPECT_EQ(scan_targets("quick"), Paths{});
  EXPECT_EQ(scan_targets("other"), Paths{root_.path() / "no-such-profile"});
}

TEST_F(ScanTargets, CustomTargetsKeepTheirOrderAndOnlyThoseThatExist) {
  // The temp folder comes before Downloads here, the reverse of a quick scan, so a result put into
  // a fixed order would fail.
  const std::vector<std::string> given{temp_dir_.string(), (root_.path() / "gone").string(),
                                       (profile_ / "Downloads").string()};
  EXPECT_EQ(custom_scan_targets(given), (Paths{temp_dir_, profile_ / "Downloads"}));
}

}  // namespace
}  // namespace hx::scanner
