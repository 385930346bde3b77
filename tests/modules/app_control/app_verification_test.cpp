// Verdicts kept per hash: one entry per file hash, its first and latest time, and a cached signer
// that spares PowerShell without freezing the decision.

#include "modules/app_control/app_verification.h"

#include <gtest/gtest.h>

#include "fakes/fake_tool_runner.h"
#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "modules/app_control/app_control_state.h"
#include "modules/app_control/authenticode.h"
#include "platform/sha256.h"
#include "platform/time_text.h"
#include "support/process_resets.h"
#include "support/temp_folder.h"

namespace hx::app_control {
namespace {

// The fake runner matches the full argument list. The checked file's path is not part of it, so
// one scripted answer serves every file in a test.
const std::vector<std::string> kVerdictSignatureArgs = {"-NoProfile", "-NonInteractive", "-Command",
                                                        std::string(kSignatureScript)};
const std::vector<std::string> kProcessList = {"process", "get", "ProcessId,Name,ExecutablePath",
                                               "/format:csv"};

// The verdict cache and the lists outlive a test, so both ends reset them. The members are built
// before the constructor's body and destroyed after the destructor's, so the fake clock and runner
// are in place during both resets.
class Verdicts : public ::testing::Test {
 protected:
  Verdicts() { reset_app_control(); }
  ~Verdicts() override { reset_app_control(); }

  test::TempFolder folder_;
  // 1,700,000,000 seconds after the Unix epoch is 2023-11-14T22:13:20 UTC. The clock moves only
  // when a test advances it, so recorded times can be compared exactly.
  test::ScopedFake<test::FixedClock> clock_{
      platform::SystemTime(std::chrono::seconds(1'700'000'000))};
  test::ScopedFake<test::FakeToolRunner> runner_;
};

// Checks the same file twice, with a denial and 90 seconds in between. The decision is worked out
// again on the second check, while the entry's first time stays.
TEST_F(Verdicts, OneEntryPerHashWithItsFirstAndLatestTime) {
  const std::string path = (folder_.path() / "a.exe").string();
  test::write_file(path, "MZ");
  runner_->on("powershell", kVerdictSignatureArgs,
              R"({"Status":0,"Signer":"CN=Microsoft Windows","Thumbprint":"T"})");
  const auto first = verify_application(path);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->policy_decision, "allowed");
  // The hash comes from the file's content, the two bytes "MZ", and not from its path.
  EXPECT_EQ(first->hash, platform::sha256_hex("MZ"));
  const std::string first_time = platform::to_rfc3339_offset(clock_->now());
  clock_->advance(std::chrono::seconds(90));
  // The signer is still one the policy accepts, so the second verdict can turn to "blocked" only
  // if the lists are consulted again.
  ASSERT_TRUE(add_to_denylist(first->hash));
  EXPECT_EQ(verify_application(path)->policy_decision, "blocked");
  const auto entry = cached_verdict(first->hash);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->path, path);
  EXPECT_EQ(entry->decision, "blocked");
  EXPECT_EQ(entry->first_seen, first_time);
  // The latest time is 90 seconds after the first, as the clock has not moved since the second
  // check.
  EXPECT_EQ(entry->last_seen, platform::to_rfc3339_offset(clock_->now()));
  EXPECT_EQ(entry->signer, "Microsoft Windows");
}

// Scanning separates work done per file from counts kept per process: two processes running
// shared.exe cost one signature check but add two to the totals.
TEST_F(Verdicts, StatusHashesAndChecksEachExecutableOnceAndCountsEachProcess) {
  const std::string shared = (folder_.path() / "shared.exe").string();
  const std::string cached = (folder_.path() / "cached.exe").string();
  test::write_file(shared, "MZ shared");
  test::write_file(cached, "MZ cached");
  runner_->on("powershell", kVerdictSignatureArgs,
              R"({"Status":0,"Signer":"CN=Microsoft Corporation","Thumbprint":"T"})");
  // This puts the accepted signer of cached.exe into the cache. From here on the fake answers "not
  // signed", so a fresh check of that file would change the counts below.
  ASSERT_TRUE(verify_application(cached));
  runner_->on("powershell", kVerdictSignatureArgs,
              R"({"Status":2,"Signer":null,"Thumbprint":null})");
  // The list has six rows: System without a path, shared.exe twice, cached.exe, a file that does
  // not exist, and Idle with process id 0.
  runner_->on("wmic", kProcessList,
              "\r\nNode,ExecutablePath,Name,ProcessId\r\nPC,,System,4\r\nPC," + shared +
                  ",shared.exe,10\r\nPC," + shared + ",shared.exe,11\r\nPC," + cached +
                  ",cached.exe,12\r\nPC,/nonexistent/x.exe,x.exe,13\r\nPC,,Idle,0\r\n");
  const AppControlStatus status = get_app_control_status();
  // Idle is left out because its id is 0; the row without a path and the one whose file is missing
  // still count.
  EXPECT_EQ(status.total_processes, 5u);
  EXPECT_EQ(status.verified, 1u);  // the cached signer still counts
  // System, both shared.exe processes and the missing file: 1 + 2 + 1 = 4.
  EXPECT_EQ(status.unknown, 4u);
  // Only the two shared.exe processes count here. For System and the missing file there was no
  // file to check, so they are unknown but not unsigned.
  EXPECT_EQ(status.unsigned_, 2u);
  EXPECT_EQ(status.blocked, 0u);
  EXPECT_EQ(runner_->count("powershell", kVerdictSignatureArgs),
            2u);  // cached.exe once, shared.exe once
  EXPECT_EQ(status.last_scan, "2023-11-14T22:13:20+00:00");
}

}  // namespace
}  // namespace hx::app_control
