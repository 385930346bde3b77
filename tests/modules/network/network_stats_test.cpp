// The traffic figures: endpoint counts from netstat, totals over the interfaces, and rates
// against the previous call with an injected clock.

#include <gtest/gtest.h>

#include <chrono>

#include "fakes/fake_system_info.h"
#include "fakes/fake_tool_runner.h"
#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "modules/network/network_monitor.h"
#include "modules/network/network_stats.h"
#include "network_test_support.h"

namespace hx::network {
namespace {

using namespace std::chrono_literals;
using test::NetworkTest;

// Rows are recognised by an upper-case TCP or UDP at their start, after any spaces, and not by a
// whole field: UDPX and TCPESTABLISHED both count, lower-case tcp does not. UDP rows count as
// active, TCP rows when they contain ESTABLISHED. Heading lines drop out because they start with
// neither name.
TEST(NetworkCounts, CountsEndpointsAndTheActiveOnes) {
  const struct {
    const char* output;
    std::uint32_t total, active;
  } cases[] = {
      {"  UDP    0.0.0.0:5353           *:*                    \r\n", 1, 1},
      {"  TCP    0.0.0.0:135            0.0.0.0:0              LISTENING\r\n", 1, 0},
      {"TCP 10.0.0.1:5 10.0.0.2:80 ESTABLISHED\nTCP 10.0.0.1:6 10.0.0.2:80 TIME_WAIT\n", 2, 1},
      {"  tcp    0.0.0.0:135            0.0.0.0:0              ESTABLISHED\r\n", 0, 0},
      {"  Proto  Local Address   Foreign Address   State\r\n\r\nActive Connections\r\n", 0, 0},
      {"UDPX\nTCPESTABLISHED\n", 2, 2},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    auto counts = count_connections(c.output);
    EXPECT_EQ(counts.total, c.total);
    EXPECT_EQ(counts.active, c.active);
  }
  auto windows = count_connections(test::netstat_fixture("windows-an.txt"));
  EXPECT_EQ(windows.total, 11u);
  EXPECT_EQ(windows.active, 7u);
}

// One sample is carried through the steps, so their order matters. A rate is the growth in bytes
// times 1000 over the elapsed milliseconds: 2,000,000 bytes in 2,000 ms give 1,000,000, and 1,001
// bytes in 500 ms give 2,002. With no time elapsed, or negative time, the previous rates are
// returned; a counter that fell gives 0.
TEST(NetworkRates, FollowTheCountersBetweenCalls) {
  RateSample sample;
  const struct {
    const char* step;
    std::chrono::milliseconds now;
    Traffic totals;
    Traffic rates;
  } steps[] = {
      {"first call", 10'000ms, {5'000'000, 900}, {0, 0}},
      {"2 s later, 2,000,000 bytes more sent", 12'000ms, {7'000'000, 900}, {1'000'000, 0}},
      {"the same tick: the previous rates", 12'000ms, {9'000'000, 5'000}, {1'000'000, 0}},
      {"counters fell (an adapter removed)", 13'000ms, {1'000, 400}, {0, 0}},
      {"half a second, 1,001 bytes: truncated", 13'500ms, {2'001, 400}, {2'002, 0}},
      {"the clock went back: the previous rates", 13'000ms, {3'000'000, 400}, {2'002, 0}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    auto rates = advance_rates(sample, s.totals, s.now);
    EXPECT_EQ(rates.sent, s.rates.sent);
    EXPECT_EQ(rates.received, s.rates.received);
    // Totals and time are stored on every step, even when the old rates are returned. After the
    // same-tick step the next one therefore compares against 9,000,000, not 7,000,000.
    EXPECT_EQ(sample.last_totals.sent, s.totals.sent);
    EXPECT_EQ(sample.last_time, s.now);
  }
  sample = {{0, 0}, {0, 0}, 1ms};
  // One millisecond elapsed, so the growth is multiplied by 1000. That overflows 64 bits for the
  // sent bytes, which must stop at the maximum and not wrap; the single received byte becomes
  // 1000.
  auto huge = advance_rates(sample, {UINT64_MAX, 1}, 2ms);
  EXPECT_EQ(huge.sent, UINT64_MAX) << "beyond the 64-bit range: its maximum";
  EXPECT_EQ(huge.received, 1000u);
}

// Fills in the two byte counters and sets the sample's other counters to zero. Received comes
// before sent, both here and in the sample.
platform::InterfaceSample interface_with(std::string name, std::uint64_t received,
                                         std::uint64_t sent) {
  return {std::move(name), received, 0, 0, sent, 0, 0};
}

// Calls get_network_stats_blocking with scripted tools, interfaces and clock. The rate sample
// belongs to the process, not to the fixture; the base class resets it, so each test's first
// successful call reports rates of 0.
class NetworkStatsCalls : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    // Keep the monitor, which the first call starts, from running cycles during the test.
    set_network_monitor_period(1h);
    // The monitor also runs powershell, for which these tests have no script.
    tools_->allow_unscripted();
  }

  test::ScopedFake<test::FakeToolRunner> tools_;
  test::ScopedSystemInfo machine_;
  test::ScopedFake<test::FixedClock> clock_;
};

TEST_F(NetworkStatsCalls, AnswerCountsTotalsAndRatesSinceTheLastCall) {
  ensure_network_monitor_started([] {});  // no monitor cycles to share the scripted tools with
  tools_->on("netstat", {"-an"}, test::netstat_fixture("windows-an.txt"));
  // The loopback interface is part of the totals: 1,000 + 4,000 sent and 1,000 + 50 received.
  machine_->set_interfaces({interface_with("lo", 1'000, 1'000), interface_with("eth0", 50, 4'000)});
  auto first = get_network_stats_blocking();
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->total_connections, 11u);
  EXPECT_EQ(first->active_connections, 7u);
  EXPECT_EQ(first->bytes_sent_total, 5'000u);
  EXPECT_EQ(first->bytes_received_total, 1'050u);
  EXPECT_EQ(first->bytes_sent_per_sec, 0u);
  EXPECT_EQ(first->bytes_received_per_sec, 0u);

  // Over these 2 s the sent total grows from 5,000 to 2,005,000 and the received total from 1,050
  // to 5,050, which gives 1,000,000 and 2,000 bytes per second.
  clock_->advance(2s);
  machine_->set_interfaces(
      {interface_with("lo", 1'000, 1'000), interface_with("eth0", 4'050, 2'004'000)});
  auto second = get_network_stats_blocking();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->bytes_sent_per_sec, 1'000'000u);
  EXPECT_EQ(second->bytes_received_per_sec, 2'000u);

  // The clock stands still, so the previous rates come back although the totals have dropped.
  machine_->set_interfaces({interface_with("lo", 1'000, 1'000)});
  auto same_tick = get_network_stats_blocking();
  ASSERT_TRUE(same_tick);
  EXPECT_EQ(same_tick->bytes_sent_per_sec, 1'000'000u);
  // The call before this one stored the lower totals, and they have not changed since, so a second
  // later both rates are 0.
  clock_->advance(1s);
  auto fallen = get_network_stats_blocking();
  ASSERT_TRUE(fallen);
  EXPECT_EQ(fallen->bytes_sent_per_sec, 0u);
  EXPECT_EQ(fallen->bytes_received_per_sec, 0u);
}

// Starting the monitor must not depend on netstat's result: the call returns an error, yet one
// monitor task is alive. The tool's own message is passed on unchanged behind the prefix.
TEST_F(NetworkStatsCalls, ANetstatThatCannotStartFailsButTheMonitorStartsAllTheSame) {
  tools_->fail("netstat", {"-an"}, platform::ToolFailure::CannotStart,
               "The system cannot find the file specified. (os error 2)");
  machine_->set_interfaces({interface_with("eth0", 0, 1'000)});
  auto failed = get_network_stats_blocking();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(),
            "Failed to run netstat: The system cannot find the file specified. (os error 2)");
  EXPECT_EQ(network_monitor_tasks_alive(), 1u);

  // The failed call took no sample: the next successful one is still the first.
  // (The monitor's cycle shares the script; whichever runs first, later calls get this answer.)
  tools_->on("netstat", {"-an"}, "  TCP 0.0.0.0:1 0.0.0.0:0 LISTENING\r\n");
  clock_->advance(1s);
  auto next = get_network_stats_blocking();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->total_connections, 1u);
  EXPECT_EQ(next->bytes_sent_per_sec, 0u);
}

}  // namespace
}  // namespace hx::network
