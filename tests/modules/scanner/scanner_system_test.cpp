// The scanner's shared process snapshot refreshes at most once every 5 seconds of uptime.

#include "modules/scanner/scanner_system.h"

#include <gtest/gtest.h>

#include "fakes/fake_system_info.h"
#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "support/process_resets.h"

namespace hx::scanner {
namespace {

using namespace std::chrono_literals;

// The snapshot is shared by the whole process, so it is reset on both sides of a test. The fakes
// are members, so they are already in place when the constructor's reset runs and still in place
// for the destructor's.
class ScannerSystemGate : public ::testing::Test {
 protected:
  ScannerSystemGate() { reset_scanner_system(); }
  ~ScannerSystemGate() override { reset_scanner_system(); }

  // Each call may itself trigger the refresh under test. The names are copied out, so nothing
  // refers to the snapshot after the callback ends.
  std::vector<std::string> names() {
    return with_scanner_processes([](const auto& processes) {
      std::vector<std::string> out;
      for (const auto& p : processes) out.push_back(p.name);
      return out;
    });
  }
  // Changes only what the fake machine would report; the scanner keeps its old names until its
  // next refresh. Ids are numbered from 1.
  void set_names(std::vector<std::string> names) {
    std::vector<platform::ProcessSample> samples;
    std::uint32_t pid = 1;
    for (auto& name : names) samples.push_back({pid++, std::nullopt, std::move(name), {}, 0, 0});
    machine_->set_processes(samples);
  }

  test::ScopedFake<test::FixedClock> clock_{platform::SystemTime{}, 1h};
  test::ScopedSystemInfo machine_;
};

TEST_F(ScannerSystemGate, RefreshesOnlyWhenFiveWholeSecondsHavePassed) {
  set_names({"first"});
  EXPECT_EQ(names(), std::vector<std::string>{"first"});
  EXPECT_EQ(machine_->process_reads(), 1u);

  set_names({"second"});
  // One millisecond short of the limit, so the old names stay and the read count remains 1; the
  // single millisecond added later makes exactly 5000 and refreshes.
  clock_->advance(4999ms);
  EXPECT_EQ(names(), std::vector<std::string>{"first"});
  EXPECT_EQ(names(), std::vector<std::string>{"first"});
  EXPECT_EQ(machine_->process_reads(), 1u);

  clock_->advance(1ms);
  EXPECT_EQ(names(), std::vector<std::string>{"second"});
  EXPECT_EQ(machine_->process_reads(), 2u);

  // Twice within the next 5 s: at most one refresh.
  set_names({"third"});
  // The wait counts from the second refresh: 3 s is too early, and 2 s more completes the 5.
  clock_->advance(3s);
  EXPECT_EQ(names(), std::vector<std::string>{"second"});
  clock_->advance(2s);
  EXPECT_EQ(names(), std::vector<std::string>{"third"});
  EXPECT_EQ(names(), std::vector<std::string>{"third"});
  EXPECT_EQ(machine_->process_reads(), 3u);
}

TEST_F(ScannerSystemGate, AnUptimeBehindTheLastRefreshRefreshesNothing) {
  set_names({"first"});
  EXPECT_EQ(names(), std::vector<std::string>{"first"});
  set_names({"second"});
  clock_->set_uptime(2h);
  EXPECT_EQ(names(), std::vector<std::string>{"second"});
  set_names({"third"});
  // 90 minutes is later than the first refresh at 1 h but earlier than the latest at 2 h. The
  // comparison is with the latest, so the names stay and the reads remain at 2.
  clock_->set_uptime(90min);
  EXPECT_EQ(names(), std::vector<std::string>{"second"});
  EXPECT_EQ(machine_->process_reads(), 2u);
}

TEST(ScannerSystemLookup, FindsAProcessById) {
  const std::vector<platform::ProcessInfo> processes = {{3, {}, "a", {}, 0, 0},
                                                        {5, {}, "b", {}, 0, 0}};
  // An assertion that ends the test on null, because the next line dereferences the result.
  ASSERT_NE(find_process(processes, 5), nullptr);
  EXPECT_EQ(find_process(processes, 5)->name, "b");
  // Id 4 lies between the two present, so a search that settled for a neighbour would fail here.
  EXPECT_EQ(find_process(processes, 4), nullptr);
}

}  // namespace
}  // namespace hx::scanner
