// The real-time monitor: when a check raises an event, how each event reaches the pages, standard
// output and the activity log, and how start and stop keep exactly one task.

#include "core/monitor/realtime_monitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "core/sysinfo/shared_system_handle.h"
#include "fakes/fake_system_info.h"
#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "ipc/encode.h"
#include "ipc/event_bus.h"
#include "platform/time_text.h"
#include "support/process_resets.h"
#include "support/temp_app_data.h"
#include "support/text_pattern.h"

namespace hx::core {
namespace {

using ipc::Json;
using std::chrono::sys_days;
// Disk and memory sizes are given in bytes.
constexpr std::uint64_t kGiB = 1ull << 30;

// Waits for `condition` without asserting how long it took; false after a generous limit.
template <class F>
bool eventually(F condition) {
  // A thousand waits of 10 ms make the limit about ten seconds; the condition is tried once more
  // after the last wait.
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// A fresh APPDATA with its database, a fake machine at rest and a fixed clock; monitoring and
// MonitorSystem as a new process has them.
class Monitor : public ::testing::Test {
 protected:
  void SetUp() override {
    // A task left from an earlier test could still run a check and write to the state being reset,
    // so it must be gone first.
    ASSERT_TRUE(eventually([] { return monitor_tasks_alive() == 0; }));
    reset_monitoring();
    reset_shared_system_handle();
    // rfind with position 0 matches only at the start, so this fails just for a text that begins
    // with "open failed"; other startup text is accepted.
    ASSERT_NE(app_data_.restart().rfind("open failed", 0), 0u);
    // 10% CPU and half the memory in use are low enough to raise nothing, so a test only has to
    // set the load it is about.
    machine_->set_cpu_usage(10);
    machine_->set_memory(100 * kGiB, 50 * kGiB);
  }
  void TearDown() override {
    std::ostringstream ignored;
    stop_real_time_monitoring(ignored);
    // The wait has to follow the stop: the fake machine and the fixed clock are destroyed after
    // this method, and a task still running would go on using them.
    EXPECT_TRUE(eventually([] { return monitor_tasks_alive() == 0; }));
    reset_shared_system_handle();
  }

  // One check with the given loads; the types of the events it raised.
  std::vector<std::string> check(double cpu, double memory_used_percent) {
    machine_->set_cpu_usage(cpu);
    // The second argument is the memory still available. Out of 1000 GiB each percent is 10 GiB,
    // so 95% used leaves (100 - 95) * 10 = 50 GiB.
    machine_->set_memory(1000 * kGiB,
                         static_cast<std::uint64_t>((100 - memory_used_percent) * 10 * kGiB));
    return types_of(check_system());
  }
  static std::vector<std::string> types_of(const std::vector<SecurityEvent>& events) {
    std::vector<std::string> types;
    for (const auto& e : events) types.emplace_back(*ipc::variant_name(e.event_type));
    return types;
  }
  // Replaces the whole disk list with one disk of 1000 GiB; 96.5% used leaves 35 GiB free.
  void set_disk(double used_percent, const std::string& name = "", const std::string& mount = "/") {
    machine_->set_disks({{name, mount, "ext4", 1000 * kGiB,
                          static_cast<std::uint64_t>((100 - used_percent) * 10 * kGiB)}});
  }

  test::TempAppData app_data_;
  test::ScopedSystemInfo machine_;
  test::ScopedFake<test::FixedClock> clock_{sys_days(std::chrono::year(2026) / 12 / 17) +
                                            std::chrono::hours(10) + std::chrono::minutes(11) +
                                            std::chrono::seconds(12)};
};

using Types = std::vector<std::string>;

// An event needs a load above 90 now and a calm reading at the check before. CPU at 79.9 is calm
// and 85 is not; memory at 84 is calm and 85 is not. So 85 followed by 95 raises nothing, while a
// first check at 95 does, as if calm came before it.
TEST_F(Monitor, CpuAndMemoryRaiseOnlyWhenTheyJumpFromCalm) {
  const Types cpu = {"HighCpuUsage"}, memory = {"HighMemoryUsage"}, none = {};
  const struct {
    const char* label;
    std::vector<std::pair<double, double>> loads;  // CPU %, memory % per check
    std::vector<Types> raised;
  } cases[] = {
      {"95 at the first check, again, after 70",
       {{95, 10}, {95, 10}, {70, 10}, {95, 10}},
       {cpu, none, none, cpu}},
      {"85 is not calm", {{85, 10}, {95, 10}}, {none, none}},
      {"79.9 is calm", {{79.9, 10}, {95, 10}}, {none, cpu}},
      {"90 is not above", {{90, 10}, {70, 10}, {90.1, 10}}, {none, none, cpu}},
      {"memory at 95, again, after 80",
       {{10, 95}, {10, 95}, {10, 80}, {10, 95}},
       {memory, none, none, memory}},
      {"memory: 88 is not calm", {{10, 88}, {10, 95}}, {none, none}},
      {"memory: 85 is not calm", {{10, 85}, {10, 95}}, {none, none}},
      {"memory: 90 is not above", {{10, 90}, {10, 84}, {10, 90.5}}, {none, none, memory}},
      {"both at once, CPU first", {{95, 95}}, {{"HighCpuUsage", "HighMemoryUsage"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Both resets are needed for each case, so that its first check does not see the loads of the
    // case before.
    reset_monitoring();
    reset_shared_system_handle();
    for (std::size_t i = 0; i < c.loads.size(); ++i)
      EXPECT_EQ(check(c.loads[i].first, c.loads[i].second), c.raised[i]) << "check " << i + 1;
  }
}

TEST_F(Monitor, EventsCarryTheMeasuredValues) {
  // An empty name is kept as it is, which is why the expected description has two spaces in "Drive
  // is".
  set_disk(96.5, "");
  machine_->set_gpu_temperature(81u);
  machine_->set_cpu_usage(95);
  // 40 GiB available out of 1000 GiB is the 96.0% expected below.
  machine_->set_memory(1000 * kGiB, 40 * kGiB);
  auto events = check_system();
  ASSERT_EQ(events.size(), 4u);
  const test::TextPattern uuid(test::kUuidV4Pattern);
  const char* expected[] = {
      R"({"event_type":"HighCpuUsage","title":"High CPU Usage Detected",)"
      R"("description":"CPU usage spiked to 95.0%","severity":"medium",)"
      R"("timestamp":"2026-12-17 10:11:12","data":{"cpu_usage":95.0}})",
      R"({"event_type":"HighMemoryUsage","title":"High Memory Usage Detected",)"
      R"("description":"Memory usage at 96.0%","severity":"high",)"
      R"("timestamp":"2026-12-17 10:11:12","data":{"memory_usage_percent":96.0}})",
      R"({"event_type":"DriveSpaceCritical","title":"Critical Drive Space",)"
      R"("description":"Drive  is 96.5% full","severity":"critical",)"
      R"("timestamp":"2026-12-17 10:11:12","data":{"drive":"","used_percent":96.5}})",
      R"({"event_type":"TemperatureWarning","title":"High GPU Temperature Warning",)"
      R"("description":"GPU temperature is 81°C","severity":"high",)"
      R"("timestamp":"2026-12-17 10:11:12","data":{"sensor":"GPU","temperature":81}})",
  };
  // The events come in a fixed order: CPU, memory, drive, GPU. The random id is checked against
  // the UUID pattern and removed, so the rest can be compared as exact text, key order included.
  for (std::size_t i = 0; i < events.size(); ++i) {
    Json json = ipc::encode(events[i]);
    ASSERT_EQ(json.begin().key(), "id");
    EXPECT_TRUE(uuid.matches(json["id"].get<std::string>()));
    json.erase("id");
    EXPECT_EQ(json.dump(), expected[i]);
  }
  // check_system counts the events itself; they need not be pushed or stored to be in the total.
  EXPECT_EQ(monitoring_status().total_events, 4u);
}

// A full drive or a hot GPU is reported when it crosses its threshold, whatever the count of
// other events, and not again until it has been back below.
TEST_F(Monitor, DrivesAndGpuRaiseOncePerCrossing) {
  const Types drive = {"DriveSpaceCritical"}, gpu = {"TemperatureWarning"}, none = {};
  struct Step {
    double cpu;
    double drive_used;
    std::optional<unsigned> gpu;
    Types raised;
  };
  // All steps run on one monitor, so each depends on those before it. The drive raises at 96,
  // stays quiet at 97, is cleared by 95.0 and raises again at 99. The GPU raises at 81; the
  // missing reading does not clear it, so 85 stays quiet, and only 79 allows the next event at 81.
  const std::vector<Step> steps = {
      {95, 50, 60u, {"HighCpuUsage"}},  // an odd event count from here on
      {10, 96, 60u, drive},
      {10, 97, 60u, none},                // stays full
      {95, 95.0, 60u, {"HighCpuUsage"}},  // exactly 95.0 is not above: below again
      {10, 99, 80u, drive},               // 80 °C is not above
      {10, 99, 81u, gpu},
      {10, 99, 90u, none},           // stays hot
      {10, 99, std::nullopt, none},  // no reading: the check is skipped
      {10, 99, 85u, none},           // still the same crossing
      {10, 99, 79u, none},
      {10, 99, 81u, gpu},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "check " << i + 1);
    set_disk(steps[i].drive_used);
    machine_->set_gpu_temperature(steps[i].gpu);
    EXPECT_EQ(check(steps[i].cpu, 10), steps[i].raised);
  }
}

// Drive A stays at 99% through the second check and is not reported again, while B goes from 50%
// to 98% and is. One mark shared by all drives would have hidden B.
TEST_F(Monitor, EachDriveCrossesOnItsOwn) {
  machine_->set_disks(
      {{"A", "/a", "ext4", 100 * kGiB, 1 * kGiB}, {"B", "/b", "ext4", 100 * kGiB, 50 * kGiB}});
  auto first = check_system();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].description, "Drive A is 99.0% full");
  machine_->set_disks(
      {{"A", "/a", "ext4", 100 * kGiB, 1 * kGiB}, {"B", "/b", "ext4", 100 * kGiB, 2 * kGiB}});
  auto second = check_system();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].description, "Drive B is 98.0% full");
  // With a total of 0 a used share cannot be worked out by division, so such a disk must raise
  // nothing.
  machine_->set_disks({{"Z", "/z", "ext4", 0, 0}});
  EXPECT_TRUE(check_system().empty()) << "a disk of no size is never full";
}

TEST_F(Monitor, WithoutNvmlNoTemperatureWarningAndNoMessage) {
  machine_->set_gpu_temperature(std::nullopt);
  std::ostringstream out, errors;
  // Three ticks are run so that a message printed only on a later check would be seen too.
  for (int i = 0; i < 3; ++i) monitor_tick(out, errors);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(errors.str(), "");
  EXPECT_EQ(monitoring_status().total_events, 0u);
}

TEST_F(Monitor, EachEventIsPushedPrintedAndStored) {
  std::vector<std::pair<std::string, Json>> pushed;
  std::mutex pushed_mutex;
  auto listener = ipc::event_bus().subscribe([&](const std::string& name, const Json& payload) {
    std::lock_guard lock(pushed_mutex);
    pushed.emplace_back(name, payload);
  });
  machine_->set_cpu_usage(95);
  machine_->set_memory(1000 * kGiB, 50 * kGiB);
  std::ostringstream out, errors;
  monitor_tick(out, errors);
  // The listener refers to local variables, so it has to be removed before they go out of scope;
  // later events would otherwise write to a destroyed vector.
  ipc::event_bus().unsubscribe(listener);

  EXPECT_EQ(out.str(),
            "[SECURITY EVENT] High CPU Usage Detected: CPU usage spiked to 95.0%\n"
            "[SECURITY EVENT] High Memory Usage Detected: Memory usage at 95.0%\n");
  EXPECT_EQ(errors.str(), "");
  ASSERT_EQ(pushed.size(), 2u);
  EXPECT_EQ(pushed[0].first, "security-event");
  EXPECT_EQ(pushed[0].second["event_type"], "HighCpuUsage");
  EXPECT_EQ(pushed[1].second["event_type"], "HighMemoryUsage");

  // The stored ids must equal the pushed ones, which ties each row to the event the pages
  // received. The module is "monitoring" in both rows, and the timestamp is stored with a "T" and
  // an offset, unlike the "2026-12-17 10:11:12" form in the event itself.
  test::SqliteFile file(app_data_.database_file());
  EXPECT_EQ(file.rows("SELECT id, event_type, title, description, severity, module, timestamp "
                      "FROM activity_log ORDER BY event_type"),
            (std::vector<std::vector<std::string>>{
                {pushed[0].second["id"], "HighCpuUsage", "High CPU Usage Detected",
                 "CPU usage spiked to 95.0%", "medium", "monitoring", "2026-12-17T10:11:12+00:00"},
                {pushed[1].second["id"], "HighMemoryUsage", "High Memory Usage Detected",
                 "Memory usage at 95.0%", "high", "monitoring", "2026-12-17T10:11:12+00:00"}}));
}

TEST_F(Monitor, AFailedStoreIsReportedAndTheNextEventStillHandled) {
  // The database stays open but has no table to insert into, so each store fails on its own.
  test::SqliteFile(app_data_.database_file()).exec("DROP TABLE activity_log");
  machine_->set_cpu_usage(95);
  machine_->set_memory(1000 * kGiB, 50 * kGiB);
  std::ostringstream out, errors;
  monitor_tick(out, errors);
  EXPECT_EQ(out.str(),
            "[SECURITY EVENT] High CPU Usage Detected: CPU usage spiked to 95.0%\n"
            "[SECURITY EVENT] High Memory Usage Detected: Memory usage at 95.0%\n");
  // Exactly two failure lines are required, one per event: the failed store of the first must not
  // keep the second from being printed and tried.
  const test::TextPattern two_failures(
      "(Failed to persist security event: [^\n]*activity_log[^\n]*\n){2}");
  EXPECT_TRUE(two_failures.matches(errors.str())) << errors.str();
}

TEST_F(Monitor, WithoutADatabaseEventsAreStillPrintedAndNothingIsReported) {
  // From here on the monitor has no database, which is a different case from a failed store: the
  // event is printed and the missing database is not an error.
  test::forget_process_state();
  machine_->set_cpu_usage(95);
  std::ostringstream out, errors;
  monitor_tick(out, errors);
  EXPECT_EQ(out.str(), "[SECURITY EVENT] High CPU Usage Detected: CPU usage spiked to 95.0%\n");
  EXPECT_EQ(errors.str(), "");
}

// A stop while off still answers true and prints its line, while a second start answers false and
// prints nothing. That is why four calls leave only three lines.
TEST_F(Monitor, StartStopAndStatus) {
  std::ostringstream out;
  EXPECT_TRUE(stop_real_time_monitoring(out)) << "a stop while off";
  EXPECT_TRUE(start_real_time_monitoring(out));
  EXPECT_FALSE(start_real_time_monitoring(out)) << "a second start while on";
  // The status is taken while monitoring is on and checked after the stop, so a failed check
  // cannot leave the task running.
  auto on = monitoring_status();
  EXPECT_TRUE(stop_real_time_monitoring(out));
  EXPECT_EQ(out.str(),
            "Real-time monitoring stopped\nReal-time monitoring started\n"
            "Real-time monitoring stopped\n");
  EXPECT_TRUE(on.is_active);
  EXPECT_FALSE(monitoring_status().is_active);
  EXPECT_EQ(ipc::encode(monitoring_status()).dump(),
            R"({"is_active":false,"last_check":"2026-12-17 10:11:12","total_events":0,)"
            R"("alerts_today":0})");
}

TEST_F(Monitor, TheTaskChecksAtOnceAndCountsSurviveARestart) {
  machine_->set_cpu_usage(95);
  std::ostringstream out;
  ASSERT_TRUE(start_real_time_monitoring(out));
  // The count reaches 1 through the task's own first check; no test code calls check_system or
  // monitor_tick here.
  ASSERT_TRUE(eventually([] { return monitoring_status().total_events == 1; }));
  stop_real_time_monitoring(out);
  ASSERT_TRUE(eventually([] { return monitor_tasks_alive() == 0; })) << "stop wakes the task";
  // The load is lowered while no task is alive, so the second run finds a calm machine and adds no
  // event of its own.
  machine_->set_cpu_usage(10);
  // Also read while no task is alive, so a higher number later can only come from the new task
  // having made a check.
  const auto reads = machine_->cpu_reads();
  ASSERT_TRUE(start_real_time_monitoring(out));
  ASSERT_TRUE(eventually([&] { return machine_->cpu_reads() > reads; }));
  auto status = monitoring_status();
  // Still 1 after the second run has checked: a restart neither clears the counts nor reports the
  // old load again.
  EXPECT_EQ(status.total_events, 1u);
  EXPECT_EQ(status.alerts_today, 1u);
}

TEST_F(Monitor, StopThenStartWithinOnePeriodLeavesOneTask) {
  std::ostringstream out;
  ASSERT_TRUE(start_real_time_monitoring(out));
  // Fifty quick stops and starts try to catch an old task that misses its stop because monitoring
  // is already on again. The short sleep at every tenth round varies how far the new task has got
  // when it is stopped.
  for (int i = 0; i < 50; ++i) {
    stop_real_time_monitoring(out);
    ASSERT_TRUE(start_real_time_monitoring(out));
    if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A task let go may take a moment to be destroyed; two tasks would stay two.
  EXPECT_TRUE(eventually([] { return monitor_tasks_alive() == 1; }));
  // Reaching one could be a passing moment, so the count is read again after a pause to see that
  // it stays there.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(monitor_tasks_alive(), 1u);
  stop_real_time_monitoring(out);
  EXPECT_TRUE(eventually([] { return monitor_tasks_alive() == 0; }));
}

}  // namespace
}  // namespace hx::core
