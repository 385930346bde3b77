// The network monitor: each step of a cycle on fixture outputs, then whole cycles of the real
// monitor with a period of milliseconds, scripted tools and an injected resolver.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fakes/fake_reverse_lookup.h"
#include "fakes/fake_system_info.h"
#include "fakes/fake_tool_runner.h"
#include "fakes/scoped_fake.h"
#include "modules/network/hostname_cache.h"
#include "modules/network/network_monitor.h"
#include "modules/network/network_stats.h"
#include "network_test_support.h"

namespace hx::network {
namespace {

using namespace std::chrono_literals;
using test::NetworkTest;

// Four lines: a blank one, the title, another blank one and the column names.
// count_suspicious_connections skips that many lines without looking at them, so rows under test
// must come after this text.
const std::string kHeading =
    "\r\nActive Connections\r\n\r\n  Proto  Local Address          Foreign Address        "
    "State\r\n";

// The port is what follows the last colon of the foreign field and is compared as a whole number:
// 4444 counts, 44444 does not, and +6667 is read as 6667. A backdoor port on the local side does
// not count, nor does a row with no foreign field or an unknown protocol. The protocol's case does
// not matter here, unlike in count_connections.
TEST(MonitorSteps, CountsRowsWhoseForeignPortIsABackdoorPort) {
  const struct {
    std::string rows;
    std::uint32_t count;
  } cases[] = {
      {"  TCP    10.0.0.1:5000          203.0.113.9:4444       ESTABLISHED\r\n", 1},
      {"  TCP    0.0.0.0:4444           0.0.0.0:0              LISTENING\r\n", 0},
      {"  UDP    0.0.0.0:6667           *:*                    \r\n", 0},
      {"  udp    10.0.0.1:53            203.0.113.9:+6667\r\n", 1},
      {"  TCP    [::1]:5000             [::1]:31337            ESTABLISHED\r\n", 1},
      {"  TCP    10.0.0.1:5000          203.0.113.9:44444      ESTABLISHED\r\n", 0},
      {"  TCP    10.0.0.1:5000          1234\r\n", 1},  // no colon: the whole field
      {"  TCP    10.0.0.1:1234\r\n", 0},
      {"  XYZ    10.0.0.1:5000          203.0.113.9:4444\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    EXPECT_EQ(count_suspicious_connections(kHeading + c.rows), c.count);
  }
  EXPECT_EQ(count_suspicious_connections("  TCP 10.0.0.1:5 1.2.3.4:4444 ESTABLISHED\r\n"), 0u)
      << "the first four lines are the heading";
  EXPECT_EQ(count_suspicious_connections(test::netstat_fixture("windows-an.txt")), 2u);
}

// The trimmed output has to be one unsigned 32-bit number, with an optional plus sign. Anything
// else reads as 0, including two numbers, a negative one or an error message. 4294967295 is the
// largest accepted value; one more gives 0 instead of wrapping round.
TEST(MonitorSteps, ReadsTheOneNumberPowerShellPrints) {
  const struct {
    const char* output;
    std::uint32_t count;
  } cases[] = {
      {"57\r\n", 57},
      {"0\r\n", 0},
      {"  +12 \n", 12},
      {"", 0},
      {"\r\n", 0},
      {"-1\r\n", 0},
      {"1 2\r\n", 0},
      {"4294967296\r\n", 0},
      {"4294967295", 4294967295u},
      {"Get-WinEvent : No events were found\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(read_blocked_count(c.output), c.count);
  }
}

// Builds a netstat output in which the rows differ in their foreign address alone. The heading
// comes first, or the four skipped lines would swallow the first rows.
std::string rows_to(const std::vector<std::string>& foreign) {
  std::string out = kHeading;
  for (const auto& address : foreign)
    out += "  TCP    10.0.0.1:5000          " + address + "       ESTABLISHED\r\n";
  return out;
}

// Calls the lookup step directly, with no monitor running. The base class empties the hostname
// cache, so what a test finds cached was put there by that test.
class MonitorLookups : public NetworkTest {
 protected:
  test::ScopedReverseLookup resolver_;
  // Declared after resolver_ and therefore destroyed first, while the fake resolver still exists.
  ReverseLookupPool pool_{{4, 4, 10s}};
};

TEST_F(MonitorLookups, LooksUpTenNewAddressesACycleAndSkipsTheUnspecifiedOnes) {
  resolver_->answer("192.0.2.1", "one.example");
  remember_hostname("192.0.2.2", std::nullopt);
  std::vector<std::string> foreign = {"*:*",           "[::]:0",        "0.0.0.0:0",
                                      "127.0.0.1:80",  "192.0.2.1:443", "192.0.2.1:80",
                                      "192.0.2.2:443", "localhost",     "[::1]:x"};
  for (int i = 10; i < 20; ++i) foreign.push_back("198.51.100." + std::to_string(i) + ":443");
  EXPECT_EQ(resolve_new_hostnames(rows_to(foreign), pool_), 10u);
  // 192.0.2.1 once (then cached), nine of the ten 198.51.100.x; the tenth waits for a later cycle.
  auto asked = resolver_->asked();
  ASSERT_EQ(asked.size(), 10u);
  EXPECT_EQ(asked.front(), "192.0.2.1");
  EXPECT_EQ(asked.back(), "198.51.100.18");
  // The outer optional tells whether the address is cached, the inner one whether it has a name.
  EXPECT_EQ(cached_hostname("192.0.2.1"),
            std::make_optional(std::optional<std::string>("one.example")));
  EXPECT_FALSE(hostname_cached("198.51.100.19"));
  // The second call finds ten of the eleven cached, so the one left over is its single lookup.
  EXPECT_EQ(resolve_new_hostnames(rows_to(foreign), pool_), 1u);
  EXPECT_TRUE(hostname_cached("198.51.100.19"));
}

TEST_F(MonitorLookups, TheLoopbackIpv6AddressUsesALookupButIsNeverCached) {
  std::vector<std::string> foreign(10, "[::1]:5000");
  foreign.push_back("192.0.2.1:443");
  EXPECT_EQ(resolve_new_hostnames(rows_to(foreign), pool_), 10u);
  EXPECT_TRUE(resolver_->asked().empty());
  EXPECT_EQ(cached_hostname_count(), 0u);
}

// Polls until `done` holds; a hang detector, not a measure of time.
bool eventually(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  // The condition is tested before the deadline, so one that already holds returns at once.
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Runs the monitor itself in the background. Tests change the scripts while it runs and wait with
// eventually() for the effect, since they cannot know which step a cycle has reached.
class MonitorCycles : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    // Short enough for many cycles to fit into the 30 seconds that eventually() allows. It is set
    // before a test starts the monitor.
    set_network_monitor_period(5ms);
    tools_->allow_unscripted();
  }

  // Sets the answers for both tools a cycle runs. A second call replaces them, and later cycles
  // pick up the new ones. The powershell arguments have to match the monitor's own command
  // exactly, hence the shared constant.
  void script(const std::string& netstat, const std::string& powershell) {
    tools_->on("netstat", {"-an"}, netstat);
    tools_->on("powershell", {"-NoProfile", "-Command", std::string(kBlockedConnectionsScript)},
               powershell);
  }

  test::ScopedFake<test::FakeToolRunner> tools_;
  test::ScopedReverseLookup resolver_;
};

TEST_F(MonitorCycles, StoreTheirCountsAndNamesEveryPeriod) {
  resolver_->answer("203.0.113.9", "c2.example");
  script(kHeading + "  TCP    10.0.0.1:5000          203.0.113.9:4444       ESTABLISHED\r\n" +
             "  TCP    0.0.0.0:5555           0.0.0.0:0              LISTENING\r\n",
         "57\r\n");
  // Zero before the start, so the 1 awaited below must come from a cycle.
  EXPECT_EQ(suspicious_connection_count(), 0u);
  ensure_network_monitor_started();
  EXPECT_TRUE(eventually([] {
    // The three results are awaited together because a look at the counts may fall in the middle
    // of a cycle. The listening row has foreign port 0, so the suspicious count stays at 1.
    return suspicious_connection_count() == 1 && blocked_connection_count() == 57 &&
           hostname_cached("203.0.113.9");
  }));
  EXPECT_EQ(cached_hostname("203.0.113.9"),
            std::make_optional(std::optional<std::string>("c2.example")));

  // A heading without rows and an empty powershell output both read as 0, so old counts have to be
  // overwritten, not kept or added to.
  script(kHeading, "");
  EXPECT_TRUE(eventually(
      [] { return suspicious_connection_count() == 0 && blocked_connection_count() == 0; }));
  tools_->fail("powershell", {"-NoProfile", "-Command", std::string(kBlockedConnectionsScript)},
               platform::ToolFailure::CannotStart);
  tools_->fail("netstat", {"-an"}, platform::ToolFailure::CannotStart);
  // Counted after the failures are scripted. Waiting for more than two further runs shows that one
  // failed cycle does not end the loop.
  const auto runs = tools_->count("netstat", {"-an"});
  EXPECT_TRUE(eventually([&] { return tools_->count("netstat", {"-an"}) > runs + 2; }))
      << "the monitor keeps going when its tools fail";
  EXPECT_EQ(network_monitor_tasks_alive(), 1u);
}

// Each stats call also starts the monitor if none has been started, so eight threads race for the
// first start. All must get an answer, and one monitor task may exist afterwards.
TEST_F(MonitorCycles, EightConcurrentFirstCallsStartOneMonitor) {
  script(kHeading, "0\r\n");
  test::ScopedSystemInfo machine;
  std::atomic<int> answered{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i)
    callers.emplace_back([&] { answered += get_network_stats_blocking().has_value(); });
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(answered, 8);
  EXPECT_EQ(network_monitor_tasks_alive(), 1u);

  std::atomic<int> launches{0};
  // The start was made by the threads above, so this launcher must not be called.
  ensure_network_monitor_started([&] { ++launches; });
  EXPECT_EQ(launches, 0) << "started once for the life of the process";
}

// A launcher's exception stays inside ensure_network_monitor_started and leaves the monitor marked
// as not started. The second call therefore launches, and the third finds that start and does
// nothing: one launch in total.
TEST_F(MonitorCycles, AStartThatFailsIsTriedAgainByTheNextCall) {
  ensure_network_monitor_started([] { throw std::runtime_error("no thread to spare"); });
  EXPECT_EQ(network_monitor_tasks_alive(), 0u);
  std::atomic<int> launches{0};
  ensure_network_monitor_started([&] { ++launches; });
  ensure_network_monitor_started([&] { ++launches; });
  EXPECT_EQ(launches, 1);
}

}  // namespace
}  // namespace hx::network
