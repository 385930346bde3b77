// The policy's rules: deny before allow, exact signers, trusted folders by their normalised
// Windows form, and hashes listed in one spelling.

#include "modules/app_control/app_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "modules/app_control/app_control_state.h"
#include "platform/windows_path.h"
#include "support/expected_failure.h"
#include "support/process_resets.h"
#include "support/temp_folder.h"

namespace hx::app_control {
namespace {

using test::failure_of;

// Sixty-four hex digits in lower case is the spelling listed_hash gives back, so these constants
// can be compared with a list's contents directly. They must differ, because the first test puts
// one on each list.
const std::string kHash(64, 'a');
const std::string kOtherHash(64, 'b');

// Builds a signature whose is_signed flag follows from its status. Passing another status, such as
// "NotTrusted", gives a file that names a signer without having a valid signature, which is how
// the tests separate the signer rule from the path rule.
SignatureInfo signed_by(std::string signer, std::string status = "Valid") {
  // Braced initialisers run from left to right, so the comparison reads status before the later
  // std::move empties it. The path "x" and the thumbprint "T" are fillers that no test here looks
  // at.
  return SignatureInfo{"x", status == "Valid", std::move(signer), std::move(status), "T"};
}

// All cases share one policy: the initial one with one hash added to each list. A case that checks
// precedence is built so that a later rule would answer differently. The denied hash, for
// instance, comes with an accepted signer and a path in C:\Windows, either of which would give
// "allowed" by itself.
TEST(AppPolicy, JudgesByTheFirstRuleThatApplies) {
  AppControlPolicy policy = initial_app_control_policy();
  // The hash "c" used by most cases is on neither list, so those cases fall through to the signer
  // and then to the path.
  policy.allowlist_hashes = {kOtherHash};
  policy.denylist_hashes = {kHash};
  // With no signer and no valid signature, only the hash or the path can still allow the file.
  const SignatureInfo unsigned_file = signed_by("", "NotSigned");
  const struct {
    const char* label;
    std::string hash;
    SignatureInfo signature;
    const char* path;
    const char* decision;
  } cases[] = {
      {"denied hash beats a trusted signer", kHash, signed_by("Microsoft Windows"),
       "C:\\Windows\\x.exe", "blocked"},
      {"allowed hash", kOtherHash, unsigned_file, "D:\\x.exe", "allowed"},
      {"trusted signer", "c", signed_by("Microsoft Windows"), "D:\\x.exe", "allowed"},
      {"trusted signer, not trusted signature", "c", signed_by("Microsoft Windows", "NotTrusted"),
       "D:\\x.exe", "unknown"},
      {"not trusted signature judged by its path", "c",
       signed_by("Microsoft Windows", "NotTrusted"), "C:\\Windows\\x.exe", "allowed"},
      {"a signer that only contains a trusted one", "c", signed_by("Not Microsoft Windows Ltd"),
       "D:\\x.exe", "unknown"},
      {"a signer whose quoted name holds a comma", "c", signed_by("Microsoft Windows, Evil Ltd"),
       "D:\\x.exe", "unknown"},
      {"signer case matters", "c", signed_by("microsoft windows"), "D:\\x.exe", "unknown"},
      {"forward slashes and any case", "c", unsigned_file, "C:/WINDOWS/System32/x.exe", "allowed"},
      {"program files", "c", unsigned_file, "c:\\program files (x86)\\app\\a.exe", "allowed"},
      {"repeated separators", "c", unsigned_file, "C:\\\\Windows\\\\x.exe", "allowed"},
      {"dot components", "c", unsigned_file, "C:\\.\\Windows\\.\\x.exe", "allowed"},
      {"climbing out of a trusted folder", "c", unsigned_file,
       "C:\\Windows\\..\\Users\\x\\evil.exe", "unknown"},
      {"climbing into a trusted folder", "c", unsigned_file, "C:\\Users\\..\\Windows\\x.exe",
       "allowed"},
      {"a folder that only starts alike", "c", unsigned_file, "C:\\Windows2\\x.exe", "unknown"},
      {"the trusted folder itself without separator", "c", unsigned_file, "C:\\Windows", "unknown"},
      {"another drive", "c", unsigned_file, "D:\\Windows\\x.exe", "unknown"},
      {"a relative path", "c", unsigned_file, "Windows\\x.exe", "unknown"},
      {"a Linux path outside drive C", "c", unsigned_file, "/usr/bin/ls", "unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(evaluate_app_policy(c.hash, c.signature, c.path, policy), c.decision) << c.label;
  }
}

TEST(AppPolicy, ALinuxPathInDriveCIsJudgedByItsWindowsForm) {
  test::TempFolder folder;
  const auto drive_c = folder.path() / "drive_c";
  // This setting belongs to the process and not to the test, so it has to be in place before the
  // first judgement and is cleared again at the end.
  platform::set_drive_c_folder(drive_c);
  const AppControlPolicy policy = initial_app_control_policy();
  const SignatureInfo none = signed_by("", "NotSigned");
  const std::string windows = (drive_c / "Windows" / "System32" / "x.exe").string();
  // The ".." cancels "Windows", so this becomes C:\Users\evil.exe. Comparing the raw text with the
  // start of C:\Windows would wrongly accept it.
  const std::string climbing = (drive_c / "Windows" / ".." / "Users" / "evil.exe").string();
  // On Linux a backslash is an ordinary character, so "x\..\Windows" is the name of one folder.
  // Read as separators it would collapse to C:\Windows\evil.exe and be allowed, hence the expected
  // "unknown".
  const std::string backslashed = (drive_c / "x\\..\\Windows" / "evil.exe").string();
  // This Windows folder lies beside drive_c and not inside it, so it has no form on drive C.
  const std::string outside = (folder.path() / "Windows" / "x.exe").string();
  EXPECT_EQ(evaluate_app_policy("c", none, windows, policy), "allowed");
  EXPECT_EQ(evaluate_app_policy("c", none, climbing, policy), "unknown");
  EXPECT_EQ(evaluate_app_policy("c", none, backslashed, policy), "unknown");
  EXPECT_EQ(evaluate_app_policy("c", none, outside, policy), "unknown");
  {
    // The judgements above work on paths that were not created. A current directory has to exist,
    // so the folder is made only for the relative paths below.
    std::filesystem::create_directories(drive_c / "Windows");
    test::ScopedCurrentPath inside(drive_c / "Windows");
    // A relative path is resolved against the current directory first: "x.exe" becomes
    // C:\Windows\x.exe, while "../Users/x.exe" leaves that folder and becomes C:\Users\x.exe.
    EXPECT_EQ(evaluate_app_policy("c", none, "x.exe", policy), "allowed");
    EXPECT_EQ(evaluate_app_policy("c", none, "../Users/x.exe", policy), "unknown");
  }
  EXPECT_EQ(platform::windows_form_under(drive_c, windows), "C:\\Windows\\System32\\x.exe");
  // "a/.." cancels out and the second ".." climbs to the parent of drive_c, which leaves its
  // sibling drive_c2. As text that name begins with the name of drive_c, so the check has to
  // compare whole path components.
  EXPECT_EQ(platform::windows_form_under(drive_c, drive_c / "a" / ".." / ".." / "drive_c2"),
            std::nullopt);
  // An empty path removes the mapping. Left in place, it would point later tests in this process
  // at this test's temporary folder.
  platform::set_drive_c_folder({});
}

// One spelling for each hash is what lets the lists find duplicates and matches by plain string
// comparison.
TEST(AppPolicy, HashesAreListedTrimmedInLowerCaseOrRefused) {
  // White space around the hash, here two spaces and a newline, is dropped before the length is
  // checked, and upper case is folded.
  EXPECT_EQ(listed_hash("  " + std::string(64, 'A') + "\n"), std::string(64, 'a'));
  EXPECT_EQ(listed_hash(kHash), kHash);
  // One digit short, one too long, a letter beyond f, and nothing at all. The last has the right
  // length, 62 + 1 + 1 = 64, but its space is inside the hash, where trimming does not reach.
  for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(64, 'g'),
                                 std::string(""), std::string(62, 'a') + " a"}) {
    EXPECT_EQ(failure_of(listed_hash(bad)), "Invalid SHA-256 hash: " + bad);
  }
}

// The lists are state of the whole process. Resetting before each test gives it empty lists
// whatever ran earlier, and resetting afterwards keeps its entries away from tests that do not use
// this fixture.
class AppControlLists : public ::testing::Test {
 protected:
  AppControlLists() { reset_app_control(); }
  ~AppControlLists() override { reset_app_control(); }
};

// The two lists are not symmetrical. Denying a hash takes it off the allow list, but allowing it
// does not lift a denial, so a hash can end up on both.
TEST_F(AppControlLists, DenyMovesAHashAndAllowLeavesTheDenyListAlone) {
  const std::string upper(64, 'A');
  ASSERT_TRUE(add_to_allowlist(upper));
  ASSERT_TRUE(add_to_allowlist(kHash));
  // The upper-case and lower-case spellings are the same hash, so the second add succeeds without
  // making a second entry.
  EXPECT_EQ(app_control_policy().allowlist_hashes, std::vector<std::string>{kHash});
  ASSERT_TRUE(add_to_denylist(kHash));
  EXPECT_TRUE(app_control_policy().allowlist_hashes.empty());
  // The leading space and the upper case are normalised away, so this puts kHash back on the allow
  // list while it is still denied.
  ASSERT_TRUE(add_to_allowlist(" " + upper));
  const AppControlPolicy policy = app_control_policy();
  EXPECT_EQ(policy.allowlist_hashes, std::vector<std::string>{kHash});
  EXPECT_EQ(policy.denylist_hashes, std::vector<std::string>{kHash});
  // With the hash on both lists the deny list is asked first, so the later allow has no effect on
  // the verdict.
  EXPECT_EQ(evaluate_app_policy(kHash, signed_by(""), "D:\\x", policy), "blocked");
}

// The hash is checked before either list is touched. That matters most for a denial, which would
// otherwise also edit the allow list.
TEST_F(AppControlLists, AnInvalidHashChangesNothing) {
  EXPECT_EQ(failure_of(add_to_denylist("abc")), "Invalid SHA-256 hash: abc");
  EXPECT_EQ(failure_of(add_to_allowlist("")), "Invalid SHA-256 hash: ");
  const AppControlPolicy policy = app_control_policy();
  EXPECT_TRUE(policy.allowlist_hashes.empty());
  EXPECT_TRUE(policy.denylist_hashes.empty());
  EXPECT_EQ(policy.enforcement_mode, "audit");
}

// The n-th of many distinct valid hashes.
std::string nth_hash(std::size_t n) {
  // Decimal digits are valid hex in lower case, and the filler "c" is not a decimal digit, so it
  // marks where the number ends and two different numbers cannot give the same hash. For n = 12
  // the result is "12" followed by 62 times "c".
  const std::string digits = std::to_string(n);
  return digits + std::string(kHash.size() - digits.size(), 'c');
}

// A full list refuses a new hash and changes nothing; a listed one is still taken, and a hash the
// deny list refuses stays on the allow list.
TEST_F(AppControlLists, EachListHoldsAtMost10000Hashes) {
  // The deny list first, while the allow list it clears of each hash is still empty.
  for (std::size_t n = 0; n < kMaxAppControlEntries; ++n)
    ASSERT_TRUE(add_to_denylist(nth_hash(n + kMaxAppControlEntries)));
  // The allow list gets numbers 0 to 9999 and the deny list has 10000 to 19999. The ranges do not
  // overlap, so neither loop disturbs the other list.
  for (std::size_t n = 0; n < kMaxAppControlEntries; ++n)
    ASSERT_TRUE(add_to_allowlist(nth_hash(n)));
  const AppControlPolicy full = app_control_policy();
  ASSERT_EQ(full.allowlist_hashes.size(), 10'000u);
  ASSERT_EQ(full.denylist_hashes.size(), 10'000u);
  // kHash is on neither list, so taking it would need a new entry.
  EXPECT_EQ(failure_of(add_to_allowlist(kHash)),
            "The allow list is full: it holds at most 10000 hashes");
  // Number 0 is on the allow list. The deny list must refuse it before taking it off there; the
  // comparison with the earlier snapshot below would show the loss.
  EXPECT_EQ(failure_of(add_to_denylist(nth_hash(0))),
            "The deny list is full: it holds at most 10000 hashes");
  // Number 1 is already allowed and number 10000 already denied, so neither call needs room and
  // both succeed on a full list.
  EXPECT_TRUE(add_to_allowlist(nth_hash(1)));
  EXPECT_TRUE(add_to_denylist(nth_hash(kMaxAppControlEntries)));
  const AppControlPolicy after = app_control_policy();
  // Comparing whole vectors also shows that the order of the entries has not changed.
  EXPECT_EQ(after.allowlist_hashes, full.allowlist_hashes);
  EXPECT_EQ(after.denylist_hashes, full.denylist_hashes);
}

// The cache keeps the verdicts first seen most recently.
TEST_F(AppControlLists, TheVerdictCacheKeepsTheNewest10000Hashes) {
  // The bound is inclusive, so 10001 hashes are recorded, 0 to 10000. The last one pushes out
  // number 0, which was seen first.
  for (std::size_t n = 0; n <= kMaxAppControlEntries; ++n)
    record_verdict(nth_hash(n), "/p" + std::to_string(n), "unknown", "t", std::nullopt);
  // Recording a known hash again updates its decision but keeps its first path, "/p1", and its
  // place in the order of age.
  record_verdict(nth_hash(1), "/again", "allowed", "t2", std::nullopt);
  EXPECT_FALSE(cached_verdict(nth_hash(0)).has_value());
  ASSERT_TRUE(cached_verdict(nth_hash(1)).has_value());
  EXPECT_EQ(cached_verdict(nth_hash(1))->decision, "allowed");
  EXPECT_EQ(cached_verdict(nth_hash(1))->path, "/p1");
  ASSERT_TRUE(cached_verdict(nth_hash(kMaxAppControlEntries)).has_value());
  // One more new hash pushes out number 1, although its verdict was updated a moment ago. Age
  // counts from the first sighting, so number 2 stays.
  record_verdict(kHash, "/new", "unknown", "t3", std::nullopt);
  EXPECT_FALSE(cached_verdict(nth_hash(1)).has_value());
  EXPECT_TRUE(cached_verdict(nth_hash(2)).has_value());
  EXPECT_TRUE(cached_verdict(kHash).has_value());
}

}  // namespace
}  // namespace hx::app_control
