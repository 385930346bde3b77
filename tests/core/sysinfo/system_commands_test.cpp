// get_system_info and the three monitor commands through the real dispatcher, on this machine.

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <sstream>

#include "cmd/register_all.h"
#include "core/monitor/realtime_monitor.h"
#include "core/sysinfo/shared_system_handle.h"
#include "support/dispatch_harness.h"
#include "support/json_keys.h"
#include "support/process_resets.h"
#include "support/temp_app_data.h"

namespace {

using hx::ipc::Json;
using hx::ipc::Outcome;
using hx::test::keys_of;

// MemTotal or MemAvailable of /proc/meminfo, in GiB.
double meminfo_gb(const std::string& key) {
  std::ifstream in("/proc/meminfo");
  for (std::string line; std::getline(in, line);) {
    // The colon keeps the key from matching a longer name that starts the same way. stod skips the
    // spaces before the number and stops at the unit. The file counts in KiB, and 2 to the power
    // 20 of them make one GiB, so 16777216 gives 16.
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / (1 << 20);
  }
  ADD_FAILURE() << key << " not in /proc/meminfo";
  return 0;
}

// Sends the commands through a harness built on registry_, with temporary application data in
// place. The shared system handle belongs to the whole process, so it is reset for each test and
// brings no figures along from an earlier one.
class SystemCommands : public ::testing::Test {
 protected:
  SystemCommands() {
    hx::cmd::register_all_commands(registry_);
    hx::core::reset_shared_system_handle();
  }

  Json value_of(const std::string& command) {
    auto reply = harness_.call(command);
    EXPECT_EQ(reply.outcome, Outcome::Success) << hx::test::failure_text(reply);
    return reply.value;
  }

  hx::test::TempAppData app_data_;
  hx::ipc::Registry registry_;
  hx::test::DispatchHarness harness_{registry_};
};

TEST_F(SystemCommands, SystemInfoDescribesThisMachine) {
  Json info = value_of("get_system_info");
  EXPECT_EQ(keys_of(info), (std::vector<std::string>{
                               "os_name", "os_version", "hostname", "cpu_cores", "total_memory_gb",
                               "available_memory_gb", "used_memory_gb", "drives", "advanced"}));
  // The buffer has one byte more than gethostname is told about. That byte stays zero, so the name
  // is terminated even if it fills the rest.
  char host[HOST_NAME_MAX + 1] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(info["os_name"], "linux");
  EXPECT_EQ(info["hostname"], host);
  EXPECT_EQ(info["cpu_cores"], sysconf(_SC_NPROCESSORS_ONLN));
  EXPECT_NEAR(info["total_memory_gb"].get<double>(), meminfo_gb("MemTotal"),
              meminfo_gb("MemTotal") / 100);
  // Available memory changes between the command's reading and this one, so the tolerance is one
  // percent of the total, not of the available figure.
  EXPECT_NEAR(info["available_memory_gb"].get<double>(), meminfo_gb("MemAvailable"),
              meminfo_gb("MemTotal") / 100);
  EXPECT_EQ(keys_of(info["advanced"]),
            (std::vector<std::string>{"sensors", "network_interfaces", "system_load"}));
  EXPECT_EQ(info["advanced"]["sensors"]["fan_speeds"], Json::array());
  EXPECT_EQ(info["advanced"]["system_load"]["disk_io_percent"], 0.0);
  bool has_root = false;
  // The drives differ from machine to machine, so the test only asks that one is mounted at "/"
  // and that smart_health is null in each.
  for (const auto& drive : info["drives"]) {
    EXPECT_EQ(drive["smart_health"], nullptr);
    has_root = has_root || drive["mount_point"] == "/";
  }
  EXPECT_TRUE(has_root);
}

TEST_F(SystemCommands, MonitorCommandsStartStopAndReport) {
  EXPECT_EQ(value_of("start_real_time_monitoring"), true);
  // A second start is a successful command that answers false, because monitoring is already
  // running. A second stop, by contrast, answers true again.
  EXPECT_EQ(value_of("start_real_time_monitoring"), false);
  Json status = value_of("get_monitoring_status");
  EXPECT_EQ(keys_of(status),
            (std::vector<std::string>{"is_active", "last_check", "total_events", "alerts_today"}));
  EXPECT_EQ(status["is_active"], true);
  // A real machine may raise any number of events, so the two counters are compared with each
  // other and not with a fixed number.
  EXPECT_EQ(status["total_events"], status["alerts_today"]);
  EXPECT_EQ(value_of("stop_real_time_monitoring"), true);
  EXPECT_EQ(value_of("stop_real_time_monitoring"), true);
  EXPECT_EQ(value_of("get_monitoring_status")["is_active"], false);
}

}  // namespace
