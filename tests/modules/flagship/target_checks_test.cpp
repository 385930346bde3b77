// Which targets the response actions accept, before any tool runs.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "core/storage/database.h"
#include "modules/flagship/target_checks.h"
#include "support/temp_app_data.h"
#include "support/temp_folder.h"

namespace hx::flagship {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST(TargetChecks, APlaybookTargetIsAtMost4096BytesAsGiven) {
  // The limit itself is accepted and one byte more is not. An empty target passes this check,
  // which looks at length alone; the process and address checks refuse it themselves.
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {std::string(4096, '7'), true},
      {std::string(4097, '7'), false},
      {std::string(4096, ' ') + "7", false},  // blanks count: the target is kept as given
  };
  for (const auto& [target, accepted] : cases) {
    // The size is traced instead of the target, which would fill the output with thousands of
    // characters.
    SCOPED_TRACE(target.size());
    const auto checked = check_target_length(target);
    EXPECT_EQ(checked.has_value(), accepted);
    // The error may be read only after a refusal, since an accepted target holds none.
    if (!accepted) {
      EXPECT_EQ(refused_text(checked.error()), "Refused: target too long");
    }
  }
}

TEST(TargetChecks, ProcessIdsAreDecimalAndNeverTheSystemOrThisProgram) {
  // The whole text must be digits: strtoul would skip the blank in " 12", take the sign of "+12"
  // and stop at 1 in "1e3". 4294967296 is one past the largest 32-bit value and must not wrap
  // round to 0. The test's own id and its parent's are well formed and refused for what they name.
  const std::vector<std::string> refused{"",
                                         "0",
                                         "4",
                                         "1",
                                         "-1",
                                         "+12",
                                         " 12",
                                         "12 ",
                                         "1e3",
                                         "0x10",
                                         "4294967296",
                                         "99999999999",
                                         "abc",
                                         "12;3",
                                         std::to_string(::getpid()),
                                         std::to_string(::getppid()),
                                         "2"};
  for (const std::string& target : refused) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(check_process_target(target));
  }
  // Not running: accepted here, and then simply not found by the tools.
  EXPECT_EQ(check_process_target("4294967295"), 4294967295u);
  // The limit is on the value, not on the number of digits: these twelve characters still read as
  // 4294967295.
  EXPECT_EQ(check_process_target("004294967295"), 4294967295u);
}

TEST(TargetChecks, AddressesAreExactlyOneOrdinaryAddress) {
  const std::vector<std::string> refused{"any",
                                         "localsubnet",
                                         "LocalSubnet",
                                         "dns",
                                         "defaultgateway",
                                         "10.0.0.0/8",
                                         "10.0.0.1-10.0.0.9",
                                         "10.0.0.1,10.0.0.2",
                                         "127.0.0.1",
                                         "127.8.9.10",
                                         "0.0.0.0",
                                         "255.255.255.255",
                                         "224.0.0.1",
                                         "239.1.2.3",
                                         "::",
                                         "::1",
                                         "ff02::1",
                                         "::ffff:127.0.0.1",
                                         "fe80::1%eth0",
                                         "",
                                         "local-workstation",
                                         "10.0.0.1 ",
                                         "010.0.0.1",
                                         "1.2.3",
                                         "203.0.113.7\0,10.0.0.0/8"s,
                                         "::f\0 any"s};
  for (const std::string& target : refused) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(check_address_target(target).has_value());
  }
  // Private and link-local addresses are accepted. fe80::1 passes here, while the same address
  // with a zone after it is refused above.
  for (const std::string target : {"203.0.113.7", "10.1.2.3", "2001:db8::7", "fe80::1"}) {
    SCOPED_TRACE(target);
    EXPECT_TRUE(check_address_target(target).has_value());
  }
}

TEST(TargetChecks, StartupItemNamesAreNeverSwitchesOrControlCharacters) {
  // A leading slash or dash is what makes a name look like a switch, so "a/b" and "x-" pass below.
  // The length 3 is needed for "a\0b", as the constructor would otherwise stop at the zero byte
  // and test a plain "a".
  for (const std::string& target :
       std::vector<std::string>{"", "/va", "/f", "-v", std::string("a\nb"), std::string("a\tb"),
                                std::string("a\0b", 3), std::string("x\x7f")}) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(check_startup_item_target(target).has_value());
  }
  for (const std::string target : {"Updater", "Sync Tool", "a/b", "x-"})
    EXPECT_TRUE(check_startup_item_target(target).has_value()) << target;
}

TEST(TargetChecks, QuarantineTakesOnlyARegularFileOutsideTheProtectedFolders) {
  // Declared first so that it is in place for both uses of database_path() and lasts to the end of
  // the test.
  test::TempAppData app_data;
  test::TempFolder temp;
  const fs::path root = temp.path();
  const fs::path quarantine = root / "quarantine";
  test::write_file(root / "payload.exe", "MZ");
  test::write_file(quarantine / "old.quarantined", "MZ");
  fs::create_directory(root / "folder");
  // The link points at the very file that is accepted below, so its refusal is for being a link
  // and not for what it leads to.
  fs::create_symlink(root / "payload.exe", root / "link");
  // A path through this link does not lie under the quarantine folder by its text. Refusing it
  // means that the folders must be resolved before they are compared.
  fs::create_directory_symlink(quarantine, root / "quarantine-link");
  test::write_file(core::database_path(), "db");

  struct Case {
    std::string target;
    bool missing;
  };
  // The two relative paths are refused whether or not such a file exists. Only the last entry sets
  // missing, as an absent file is reported differently from a forbidden one.
  const std::vector<Case> refused{
      {"payload.exe", false},
      {"./payload.exe", false},
      {(root / "folder").string(), false},
      {(root / "folder/").string(), false},
      {(root / "link").string(), false},
      {(quarantine / "old.quarantined").string(), false},
      {(root / "quarantine-link" / "old.quarantined").string(), false},
      {core::database_path().string(), false},
      {"/etc/passwd", false},
      {"/usr/bin/env", false},
      {"/proc/self/status", false},
      {(root / "missing.exe").string(), true},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.target);
    auto checked = check_quarantine_target(c.target, quarantine);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().missing, c.missing);
    // An error gives either a reason or the missing flag, so the reason is empty exactly when the
    // file is missing.
    EXPECT_EQ(checked.error().reason.empty(), c.missing);
  }
  auto accepted = check_quarantine_target((root / "payload.exe").string(), quarantine);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->size, 2u);
  // The accepted path is the resolved one. The root is made canonical here because the temporary
  // folder may itself be reached through a link.
  EXPECT_EQ(accepted->file, fs::canonical(root) / "payload.exe");
}

}  // namespace
}  // namespace hx::flagship
