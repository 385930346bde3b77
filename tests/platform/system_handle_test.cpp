// CPU usage of the machine and of each process, measured between two refreshes of a handle.

#include "platform/system_handle.h"

#include <gtest/gtest.h>

#include "fakes/fake_system_info.h"

namespace hx::platform {
namespace {

using test::FakeSystemInfoReader;

TEST(SystemHandle, MeasuresCpuUsageOverEachRefreshWindow) {
  test::ScopedSystemInfo machine;
  machine->set_cpu_usage(40);
  SystemHandle handle;
  // The first sample covers the time since boot, here 1,000 ticks at 40 %.
  EXPECT_FLOAT_EQ(handle.global_cpu_usage(), 40.0f);
  EXPECT_EQ(handle.cpu_count(), 4u);
  // The full refresh also read the counters for the processes' window; this starts a clean one.
  handle.refresh_cpu();
  EXPECT_FLOAT_EQ(handle.global_cpu_usage(), 40.0f);
  for (double usage : {95.0, 12.5, 0.0, 100.0}) {
    machine->set_cpu_usage(usage);
    handle.refresh_cpu();
    EXPECT_FLOAT_EQ(handle.global_cpu_usage(), static_cast<float>(usage));
  }
}

TEST(SystemHandle, KeepsTheLastUsageWhenNoTimePassed) {
  // A reader whose counters stand still, as when two refreshes fall in one clock tick.
  class StillReader : public FakeSystemInfoReader {
   public:
    CpuSample cpu() override { return {{500, 1000}, {{}, {}}}; }
  };
  auto reader = std::make_shared<StillReader>();
  set_system_info_reader(reader);
  SystemHandle handle;
  EXPECT_FLOAT_EQ(handle.global_cpu_usage(), 50.0f);
  handle.refresh_cpu();
  EXPECT_FLOAT_EQ(handle.global_cpu_usage(), 50.0f);
  set_system_info_reader(nullptr);
}

TEST(SystemHandle, GivesEachProcessItsShareOfOneProcessor) {
  test::ScopedSystemInfo machine;
  machine->set_cpu_count(4);
  // Each process refresh is 1,000 ticks over 4 processors: 250 ticks are one processor's worth.
  machine->set_processes({{10, 1, "steady", "/usr/bin/steady", 1000, 4096},
                          {11, 1, "busy", std::nullopt, 1000, 8192},
                          {12, std::nullopt, "idle", "/usr/bin/idle", 1000, 0}});
  SystemHandle handle;
  for (const auto& p : handle.processes()) EXPECT_EQ(p.cpu_usage, 0.0f) << p.name;

  machine->set_processes({{10, 1, "steady", "/usr/bin/steady", 1125, 4096},
                          {11, 1, "busy", std::nullopt, 1500, 8192},
                          {12, std::nullopt, "idle", "/usr/bin/idle", 1000, 0},
                          {13, 10, "new", "/usr/bin/new", 9999, 1}});
  handle.refresh_processes();
  const auto& processes = handle.processes();
  ASSERT_EQ(processes.size(), 4u);
  const struct {
    const char* name;
    float usage;
  } expected[] = {{"steady", 50.0f}, {"busy", 200.0f}, {"idle", 0.0f}, {"new", 0.0f}};
  for (std::size_t i = 0; i < processes.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(processes[i].name, expected[i].name);
    EXPECT_FLOAT_EQ(processes[i].cpu_usage, expected[i].usage);
  }
  EXPECT_EQ(processes[3].parent_pid, 10u);
  EXPECT_EQ(processes[1].exe_path, std::nullopt);
  EXPECT_EQ(processes[1].memory_bytes, 8192u);
}

}  // namespace
}  // namespace hx::platform
