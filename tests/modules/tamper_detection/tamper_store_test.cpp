// A fresh store: the built-in records with nothing run yet, the dashboard's zeros, and a restart
// forgets every change.

#include <map>
#include <set>
#include <sstream>

#include "platform/emulated_windows/host.h"
#include "platform/tool_runner.h"
#include "tamper_fixture.h"

namespace hx::test {
namespace {

// The records are read at different clock times to tell what is fixed at creation. The first
// command creates the store at 10:00:00.120, and the secure-boot record keeps that time although
// it is asked for five seconds later.
TEST_F(Tamper, FreshStoreHoldsTheBuiltInRecordsThatNeverRan) {
  clock_->advance(std::chrono::milliseconds(120));
  auto checks = success("get_integrity_checks");
  clock_->advance(std::chrono::seconds(5));
  auto detectors = success("get_anomaly_detectors");
  auto boot = success("get_secure_boot_status");

  ASSERT_EQ(checks.size(), 3u);
  std::set<std::string> ids;
  for (const auto& c : checks) {
    ids.insert(c["id"]);
    EXPECT_EQ(c["status"], "Unknown");
    EXPECT_EQ(c["expected_hash"], "");
    EXPECT_TRUE(c["last_check"].is_null()) << "never run";
  }
  // The set checks which ids exist without their order; the dump below pins system32-integrity as
  // the first.
  EXPECT_EQ(ids, (std::set<std::string>{"system32-integrity", "critical-process-integrity",
                                        "boot-config-integrity"}));
  EXPECT_EQ(checks[0].dump(),
            R"({"id":"system32-integrity","name":"System32 Directory Integrity",)"
            R"("target_path":"C:\\Windows\\System32","check_type":"DirectoryHash",)"
            R"("expected_hash":"","last_check":null,"status":"Unknown",)"
            R"("check_interval":3600,"enabled":true,"emulated":false,"read_failure":null})");

  ASSERT_EQ(detectors.size(), 3u);
  EXPECT_EQ(detectors[0].dump(),
            R"({"id":"filesystem-anomaly","name":"File System Activity Monitor",)"
            R"("detector_type":"FileSystemActivity","target":"/","threshold":2.5,)"
            R"("baseline_values":[],"last_detection":null,)"
            R"("status":"Learning","sensitivity":0.8,"enabled":true})");
  // Dumped as text because 3 and 3.0 compare equal as numbers; the JSON has to keep the decimal.
  EXPECT_EQ(detectors[1]["threshold"].dump(), "3.0");
  for (const auto& d : detectors) EXPECT_TRUE(d["last_detection"].is_null()) << "never alerted";

  // With an empty firmware tree the status is Unknown and not Disabled, since nothing there gave
  // an answer.
  EXPECT_EQ(boot.dump(), R"({"enabled":false,"secure_boot_supported":false,"measured_boot":false,)"
                         R"("tpm_present":false,"tpm_version":null,"boot_measurements":[],)"
                         R"("last_verification":"2026-12-17T10:00:00.120Z","status":"Unknown"})");
  EXPECT_EQ(success("get_secure_boot_status"), boot) << "the same record on every call";
}

TEST_F(Tamper, FreshDashboardCountsTheBuiltInRecords) {
  // Detectors count as active while they are still Learning, so a fresh store shows 3 active and 0
  // alerting.
  EXPECT_EQ(success("get_tamper_detection_dashboard").dump(),
            R"({"integrity_checks_total":3,"integrity_checks_passing":0,)"
            R"("anomaly_detectors_active":3,"anomaly_detectors_alerting":0,)"
            R"("tamper_alerts_total":0,"tamper_alerts_unresolved":0,)"
            R"("secure_boot_enabled":false,"system_baseline_valid":false,"recent_events":0})");
  EXPECT_EQ(success("get_tamper_alerts"), ipc::Json::array());
  EXPECT_EQ(success("get_tamper_events"), ipc::Json::array());
}

TEST_F(Tamper, RecentEventsAreCappedAtTenAndARestartForgetsEverything) {
  test::write_file(drive_c() / "boot.ini", "[boot loader]\n");
  EXPECT_EQ(run("boot-config-integrity"), "Valid");
  // The first run wrote one baseline event and the loop adds twelve, so 13 events exist and the
  // dashboard reports 10.
  for (int i = 0; i < 12; ++i) success("capture_system_baseline");
  auto dashboard = success("get_tamper_detection_dashboard");
  EXPECT_EQ(dashboard["recent_events"], 10);
  // Only boot.ini was created on this drive C:, so one check passes; the baseline counts as valid
  // although System32 could not be captured.
  EXPECT_EQ(dashboard["integrity_checks_passing"], 1);
  EXPECT_EQ(dashboard["system_baseline_valid"], true);

  // The reset stands for a restart: events, the stored hash and the valid baseline are all gone,
  // and the checks are back to their built-in values.
  tamper_detection::reset_tamper_store();
  EXPECT_EQ(success("get_tamper_events"), ipc::Json::array());
  EXPECT_EQ(check("boot-config-integrity")["expected_hash"], "");
  EXPECT_EQ(success("get_tamper_detection_dashboard")["system_baseline_valid"], false);
}

TEST_F(Tamper, ChecksOfDriveCAreReadOnTheEmulatedHostAndAProcessOnThisComputer) {
  // Asks for the checks anew at each call, so the same lambda shows the flags before and after the
  // emulated host is installed.
  auto emulated = [this] {
    std::map<std::string, bool> by_id;
    for (const auto& c : success("get_integrity_checks")) by_id[c["id"]] = c["emulated"];
    return by_id;
  };
  using Flags = std::map<std::string, bool>;
  EXPECT_EQ(emulated(), (Flags{{"boot-config-integrity", false},
                               {"critical-process-integrity", false},
                               {"system32-integrity", false}}));
  std::ostringstream notes;
  platform::emulated_windows::install_emulated_windows_host(temp_.path() / "windows", notes);
  // The store is not reset in between, so the flag follows the host in use now and not the one at
  // creation. The process check stays false because processes are looked up on this computer.
  EXPECT_EQ(emulated(), (Flags{{"boot-config-integrity", true},
                               {"critical-process-integrity", false},
                               {"system32-integrity", true}}));
  // The tool runner is shared by the whole process and not held by the fixture, so it is cleared
  // here for the tests that follow.
  platform::set_tool_runner(nullptr);
}

}  // namespace
}  // namespace hx::test
