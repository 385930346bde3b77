// The system-information report: health words, sensor labels, the version text, the shared
// handle's refresh gate and the whole record as JSON.

#include "core/sysinfo/system_report.h"

#include <gtest/gtest.h>

#include "core/sysinfo/shared_system_handle.h"
#include "fakes/fake_system_info.h"
#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "ipc/encode.h"
#include "support/process_resets.h"

namespace hx::core {
namespace {

using ipc::encode;
using ipc::Json;
// Bytes in one of the report's gigabytes, which are binary: 20 * kGiB is reported as 20.0.
constexpr std::uint64_t kGiB = 1ull << 30;

// A fake machine and clock, and a MonitorSystem created afresh from them.
class Report : public ::testing::Test {
 protected:
  // The fakes are members, so they are in place when this body runs, and the next use of the
  // handle creates it from them.
  Report() { reset_shared_system_handle(); }
  // Runs before the members are destroyed, so the handle filled from the fakes is dropped while
  // they still exist and does not reach the next test.
  ~Report() override { reset_shared_system_handle(); }

  test::ScopedSystemInfo machine_;
  test::ScopedFake<test::FixedClock> clock_;
};

TEST(DriveHealth, WordsChangeJustAboveEachThreshold) {
  const struct {
    // The word depends on the used share, (total - available) / total: 1000 with 149 free is 851 /
    // 1000, or 85.1 %. A share exactly on a threshold still gets the milder word.
    double total, available;
    const char* word;
  } cases[] = {
      {20, 3, "healthy"},      // exactly 85.0 %
      {1000, 149, "warning"},  // 85.1 %
      {10, 1, "warning"},      // 90 %
      {20, 1, "warning"},      // exactly 95.0 %
      {1000, 49, "critical"},  // 95.1 %
      {10, 0, "critical"},     // full
      {0, 0, "healthy"},       // no size: not a number, above neither threshold
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.total << " GB, " << c.available << " GB free");
    EXPECT_EQ(ipc::variant_name(drive_health_status(c.total, c.available)), c.word);
  }
}

TEST(DriveHealth, DriveInfoCarriesTheDiskInGigabytes) {
  // 19 of 20 GiB used is exactly 95 %, so the word is still "warning". Comparing the dumped text
  // also checks the order of the fields.
  auto drive = drive_info({"Data", "/srv", "ext4", 20 * kGiB, 1 * kGiB});
  EXPECT_EQ(encode(drive).dump(),
            R"({"name":"Data","mount_point":"/srv","total_space_gb":20.0,)"
            R"("available_space_gb":1.0,"used_space_gb":19.0,"health_status":"warning",)"
            R"("file_system":"ext4","smart_health":null})");
}

TEST(SensorLabels, FirstCpuSensorThenFirstBoardSensor) {
  using Sensors = std::vector<platform::SensorSample>;
  // Sensors are taken in order and the first match for each place stays. A label with both a CPU
  // word and a board word goes to the CPU if that is still empty: in {"cpu board", "System"} it
  // gives 44 for the CPU. After "Core 0" the same kind of label becomes the board reading, 41, and
  // "system" comes too late.
  const struct {
    const char* label;
    Sensors sensors;
    std::optional<float> cpu, board;
  } cases[] = {
      {"none", {}, std::nullopt, std::nullopt},
      {"each CPU word",
       {{"acpitz temp1", 27}, {"k10temp Tctl", 61}, {"coretemp Core 0", 50}},
       61.0f,
       std::nullopt},
      {"capitals do not matter", {{"CPU Package", 70}, {"MOTHERBOARD", 33}}, 70.0f, 33.0f},
      {"package", {{"x86_pkg_temp package", 48}}, 48.0f, std::nullopt},
      {"first CPU sensor wins", {{"cpu a", 40}, {"cpu b", 90}}, 40.0f, std::nullopt},
      {"cpu and board: CPU while none found", {{"cpu board", 44}, {"System", 30}}, 44.0f, 30.0f},
      {"cpu and board: board once a CPU is found",
       {{"Core 0", 52}, {"cpu board", 41}, {"system", 30}},
       52.0f,
       41.0f},
      {"first board sensor wins", {{"board one", 29}, {"system two", 31}}, std::nullopt, 29.0f},
      {"board after board goes unused", {{"board", 29}, {"core", 45}}, 45.0f, 29.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto readings = pick_temperatures(c.sensors);
    EXPECT_EQ(readings.cpu_temperature, c.cpu);
    EXPECT_EQ(readings.motherboard_temperature, c.board);
    // Labels do not supply the GPU temperature; in the whole record below it comes from a separate
    // source.
    EXPECT_EQ(readings.gpu_temperature, std::nullopt);
    EXPECT_TRUE(readings.fan_speeds.empty());
  }
}

TEST(OsVersion, NameAndVersionOrWhatThereIs) {
  EXPECT_EQ(os_version_text({"Debian GNU/Linux", "12"}), "Debian GNU/Linux 12");
  EXPECT_EQ(os_version_text({"Windows", "11 (22631)"}), "Windows 11 (22631)");
  EXPECT_EQ(os_version_text({"Arch Linux", std::nullopt}), "Arch Linux");
  // A version without a name is not shown by itself, while a name without a version is.
  EXPECT_EQ(os_version_text({std::nullopt, "12"}), "Unknown");
}

TEST_F(Report, FullRefreshRunsOnlyOnceTwoWholeSecondsHavePassed) {
  machine_->set_memory(16 * kGiB, 8 * kGiB);
  system_info_report();
  ASSERT_EQ(machine_->process_reads(), 1u) << "created fully refreshed, not refreshed again";

  // The steps build on each other. After 1999 ms only one whole second has passed, and one more
  // millisecond makes two and triggers a refresh. The count then starts again, so 1500 ms is too
  // short and another 500 ms is enough.
  const struct {
    std::chrono::milliseconds advance;
    std::uint64_t available_gib;
    double reported_available;
    std::size_t process_reads;
  } steps[] = {
      {std::chrono::milliseconds(1999), 4, 8.0, 1},  // 1 whole second: shared figures
      {std::chrono::milliseconds(1), 4, 4.0, 2},     // 2 s since the last full refresh
      {std::chrono::milliseconds(1500), 2, 4.0, 2},
      {std::chrono::milliseconds(500), 2, 2.0, 3},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.advance.count());
    clock_->advance(step.advance);
    // The fake's memory changes before every report, so an old figure in the answer shows that the
    // held values were used. The process reads count the full refreshes.
    machine_->set_memory(16 * kGiB, step.available_gib * kGiB);
    EXPECT_EQ(system_info_report().available_memory_gb, step.reported_available);
    EXPECT_EQ(machine_->process_reads(), step.process_reads);
  }
}

TEST_F(Report, TheMonitorsRefreshDoesNotMoveTheFullRefreshInstant) {
  system_info_report();
  clock_->advance(std::chrono::seconds(1));
  // This refresh falls halfway through the two seconds. If it moved the instant, the last report
  // would see only one second and the count would stay at 1. It does not read the processes itself
  // either, or the count would be 3.
  MonitorSystem::instance().monitor_figures();
  clock_->advance(std::chrono::seconds(1));
  system_info_report();
  EXPECT_EQ(machine_->process_reads(), 2u);
}

TEST_F(Report, AnUptimeThatWentBackMeasuresNothing) {
  system_info_report();
  // An earlier uptime must count as no time passed, not as a huge interval, so the second report
  // does not refresh.
  clock_->set_uptime(std::chrono::minutes(1));  // from an hour down to a minute
  system_info_report();
  EXPECT_EQ(machine_->process_reads(), 1u);
}

TEST_F(Report, TheWholeRecordInItsFieldOrder) {
  machine_->set_host_name("build-box");
  machine_->set_os({"Debian GNU/Linux", "12"});
  machine_->set_cpu_count(8);
  machine_->set_cpu_usage(25);
  machine_->set_memory(16 * kGiB, 4 * kGiB);
  // The first disk is exactly 95 % used and so still "warning"; the second has no size and counts
  // as "healthy".
  machine_->set_disks(
      {{"", "/", "ext4", 100 * kGiB, 5 * kGiB}, {"Backup", "/mnt/b", "exfat", 0, 0}});
  machine_->set_sensors({{"coretemp Package id 0", 47.5f}, {"board temp", 31}});
  machine_->set_gpu_temperature(66u);
  // The fake lists the received bytes, packets and errors first and then the sent ones, while the
  // report names sent bytes first. All six numbers differ, so a swapped pair would show.
  machine_->set_interfaces({{"eth0", 100, 2, 3, 400, 5, 6}});
  Json expected = Json::parse(R"({
    "os_name": "linux", "os_version": "Debian GNU/Linux 12", "hostname": "build-box",
    "cpu_cores": 8, "total_memory_gb": 16.0, "available_memory_gb": 4.0, "used_memory_gb": 12.0,
    "drives": [
      {"name": "", "mount_point": "/", "total_space_gb": 100.0, "available_space_gb": 5.0,
       "used_space_gb": 95.0, "health_status": "warning", "file_system": "ext4",
       "smart_health": null},
      {"name": "Backup", "mount_point": "/mnt/b", "total_space_gb": 0.0,
       "available_space_gb": 0.0, "used_space_gb": 0.0, "health_status": "healthy",
       "file_system": "exfat", "smart_health": null}],
    "advanced": {
      "sensors": {"cpu_temperature": 47.5, "gpu_temperature": 66.0,
                  "motherboard_temperature": 31.0, "fan_speeds": []},
      "network_interfaces": [{"interface_name": "eth0", "bytes_sent": 400, "bytes_received": 100,
        "packets_sent": 5, "packets_received": 2, "errors_in": 3, "errors_out": 6}],
      "system_load": {"cpu_usage_percent": 25.0, "memory_usage_percent": 75.0,
                      "disk_io_percent": 0.0}}})");
  // Comparing the dumps as text makes a field in the wrong place fail as well as a wrong value.
  EXPECT_EQ(encode(system_info_report()).dump(), expected.dump());
}

TEST_F(Report, MissingFiguresBecomeUnknownOrNull) {
  machine_->set_host_name(std::nullopt);
  machine_->set_os({});
  // With a total of zero the used share is 0 / 0, which is not a number, and the report encodes it
  // as null.
  machine_->set_memory(0, 0);
  auto json = encode(system_info_report());
  EXPECT_EQ(json["os_version"], "Unknown");
  EXPECT_EQ(json["hostname"], "Unknown");
  EXPECT_EQ(json["advanced"]["sensors"]["gpu_temperature"], nullptr);
  EXPECT_EQ(json["advanced"]["system_load"]["memory_usage_percent"], nullptr);
  EXPECT_EQ(json["drives"], Json::array());
}

}  // namespace
}  // namespace hx::core
