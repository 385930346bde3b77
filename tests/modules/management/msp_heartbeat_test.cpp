// The heartbeat task on the shared runtime, and the connection status.

#include "modules/management/msp_heartbeat.h"

#include <string>
#include <vector>

#include "fakes/fixed_clock.h"
#include "management_fixture.h"

namespace hx::test {
namespace {

using ipc::Json;
using management::msp_heartbeat_started;
using management::msp_heartbeat_tasks_alive;
using namespace std::chrono_literals;

// Starts and stops the heartbeat task directly, with the configuration put straight into memory
// first, and judges it by the requests the loopback server records. Two process-wide values
// describe the task: whether one is started, which a stop clears at once, and how many are alive,
// which falls only when a task has really ended. Tests therefore wait for the second after a stop
// before they count requests. The waiting time and the connection rule are checked apart from the
// task as plain functions, and the status through its command.
class HeartbeatTask : public Management {
 protected:
  // Polls, since a task ends some time after it was told to; false means the count was not reached
  // in time.
  bool tasks_alive_become(std::size_t count) {
    return wait_until([&] { return msp_heartbeat_tasks_alive() == count; });
  }
};

// The lower bound keeps an interval of 0 from sending without pause. The upper one is 10 × 365 ×
// 86,400 = 315,360,000 seconds; without it the largest u64 would not fit the signed count of a
// duration.
TEST(HeartbeatWait, IsTheIntervalAtLeastOneSecondAndAtMostTenYears) {
  const std::pair<std::uint64_t, std::chrono::seconds> cases[] = {
      {0, 1s},
      {1, 1s},
      {60, 60s},
      {315'359'999, 315'359'999s},
      {315'360'000, 315'360'000s},
      {std::numeric_limits<std::uint64_t>::max(), 315'360'000s},
  };
  for (const auto& [interval, wait] : cases) {
    SCOPED_TRACE(interval);
    EXPECT_EQ(management::heartbeat_wait(interval), wait);
  }
}

// Age is cut to whole seconds before the comparison: 119.999999999 seconds count as 119 and still
// connect, 120 do not. The smallest time point is there because subtracting it from now would
// overflow 64-bit nanoseconds.
TEST(Connected, LessThanOneHundredTwentyWholeSecondsAgoOrInTheFuture) {
  const platform::SystemTime now{std::chrono::seconds(1'772'366'400)};
  const std::vector<std::pair<std::optional<platform::SystemTime>, bool>> cases{
      {now, true},
      {now - 119900ms, true},
      {now - 119999999999ns, true},
      {now - 120s, false},
      {now - 3600s, false},
      {now + 3600s, true},
      {platform::SystemTime::min(), false},
      {platform::SystemTime::max(), true},
      {std::nullopt, false},
  };
  for (const auto& [last, connected] : cases) {
    SCOPED_TRACE(last ? last->time_since_epoch().count() : -1);
    EXPECT_EQ(management::is_connected(last, now), connected);
  }
}

TEST_F(HeartbeatTask, SendsAtOnceThenEveryInterval) {
  configure_state(server_.url(), "k", 1);
  management::start_msp_heartbeat_loop();
  EXPECT_TRUE(server_.wait_for(kHeartbeat, 3));
  EXPECT_TRUE(msp_heartbeat_started());
  EXPECT_EQ(msp_heartbeat_tasks_alive(), 1u);
}

// A second task would send its own first heartbeat at once, so the count is checked again after
// every task has ended.
TEST_F(HeartbeatTask, TwoStartsLeaveOneTask) {
  configure_state(server_.url(), "k", 60);
  management::start_msp_heartbeat_loop();
  management::start_msp_heartbeat_loop();
  ASSERT_TRUE(server_.wait_for(kHeartbeat, 1));
  EXPECT_EQ(msp_heartbeat_tasks_alive(), 1u);
  // The first heartbeat is the only one until the interval has passed.
  management::stop_msp_heartbeat_loop();
  ASSERT_TRUE(tasks_alive_become(0));
  EXPECT_EQ(server_.count(kHeartbeat), 1u);
}

// At 60 seconds apart, each heartbeat in the loop is the first one of a newly started task, so
// round 3 waits for the third. An ending task must not clear the started flag, which by then
// belongs to its successor.
TEST_F(HeartbeatTask, AStopAndANewStartWithinOneWaitLeaveOneTaskRunning) {
  configure_state(server_.url(), "k", 60);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    management::start_msp_heartbeat_loop();
    ASSERT_TRUE(server_.wait_for(kHeartbeat, round));
    management::stop_msp_heartbeat_loop();
  }
  management::start_msp_heartbeat_loop();
  ASSERT_TRUE(server_.wait_for(kHeartbeat, 4));
  ASSERT_TRUE(tasks_alive_become(1));
  // The ended tasks cleared nothing of the one that runs.
  EXPECT_TRUE(msp_heartbeat_started());
}

// With an hour to wait, the task can reach zero in time only if the stop wakes it.
TEST_F(HeartbeatTask, AStopEndsAWaitingTaskAtOnceAndNothingIsSentAfterIt) {
  configure_state(server_.url(), "k", 3600);
  management::start_msp_heartbeat_loop();
  ASSERT_TRUE(server_.wait_for(kHeartbeat, 1));
  management::stop_msp_heartbeat_loop();
  EXPECT_FALSE(msp_heartbeat_started());
  ASSERT_TRUE(tasks_alive_become(0));
  EXPECT_EQ(server_.count(kHeartbeat), 1u);
}

// Nobody calls stop here: the task finds the configuration disabled after its one-second wait, and
// clears the started flag itself before it stops counting as alive.
TEST_F(HeartbeatTask, ADisabledConfigurationEndsTheTaskAfterItsWait) {
  configure_state(server_.url(), "k", 1);
  management::start_msp_heartbeat_loop();
  ASSERT_TRUE(server_.wait_for(kHeartbeat, 1));
  management::msp_state().reset({server_.url(), "k", 1, false});
  ASSERT_TRUE(tasks_alive_become(0));
  EXPECT_FALSE(msp_heartbeat_started());
}

TEST_F(HeartbeatTask, AFailedHeartbeatIsOneEscapedLineAndTheTaskGoesOn) {
  configure_state(server_.url(), "k", 1);
  server_.on(kHeartbeat, {500, "down\n[forged] ok"});
  management::start_msp_heartbeat_loop();
  ASSERT_TRUE(server_.wait_for(kHeartbeat, 2));
  // The server records a request before the task has read the reply and written its line, so the
  // lines need a wait of their own.
  ASSERT_TRUE(wait_until([&] { return lines_.err().size() >= 2; }));
  EXPECT_EQ(lines_.err()[0],
            "Heartbeat failed: Server error (500 Internal Server Error): down\\x0a[forged] ok");
}

// One prefix comes from the request, the other from the task that prints the failure. An error
// status from the server carries only the task's.
TEST_F(HeartbeatTask, AHeartbeatThatCannotGoOutCarriesThePrefixTwice) {
  std::string closed_url;
  {
    // Leaving the block closes the server, so its URL then leads to a port without a listener.
    FakeManagementServer gone;
    closed_url = gone.url();
  }
  configure_state(closed_url, "k", 60);
  management::start_msp_heartbeat_loop();
  ASSERT_TRUE(wait_until([&] { return !lines_.err().empty(); }));
  EXPECT_TRUE(lines_.err()[0].starts_with("Heartbeat failed: Heartbeat failed: "))
      << lines_.err()[0];
}

// The second server must be reached without a restart, and with its own key, so URL and key are
// taken anew together.
TEST_F(HeartbeatTask, EachCycleTakesTheConfigurationAfresh) {
  FakeManagementServer second;
  configure_state(server_.url(), "first-key", 1);
  management::start_msp_heartbeat_loop();
  ASSERT_TRUE(server_.wait_for(kHeartbeat, 1));
  configure_state(second.url(), "second-key", 1);
  ASSERT_TRUE(second.wait_for(kHeartbeat, 1));
  EXPECT_EQ(Json::parse(second.requests_to(kHeartbeat)[0].body)["api_key"], "second-key");
}

TEST_F(HeartbeatTask, TheStatusBeforeAnythingIsConfigured) {
  EXPECT_EQ(success("get_msp_status").dump(),
            R"({"configured":false,"connected":false,"last_heartbeat":null,"server_url":null,)"
            R"("endpoint_id":"4b87aabe698f7dc7"})");
}

// Noon is fixed as now. 13:58:00.100+02:00 is 11:58:00.100Z, 119.9 seconds ago and connected;
// 11:58:00 is 120 seconds ago and not. Text that is no time shows as null instead of failing the
// command.
TEST_F(HeartbeatTask, TheStatusReadsTheStoredTimeOfTheLastHeartbeat) {
  ScopedFake<FixedClock> clock(platform::SystemTime{std::chrono::seconds(1'772'366'400)});
  configure_state(server_.url() + "/base", "k");
  struct Case {
    std::string stored;
    bool connected;
    Json shown;
  };
  const std::vector<Case> cases{
      {"2026-03-01T12:00:00+00:00", true, "2026-03-01T12:00:00Z"},
      {"2026-03-01T13:58:00.100+02:00", true, "2026-03-01T11:58:00.100Z"},
      {"2026-03-01T11:58:00+00:00", false, "2026-03-01T11:58:00Z"},
      {"2026-03-02T00:00:00Z", true, "2026-03-02T00:00:00Z"},
      {"not a time", false, nullptr},
      {"", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    set_setting("last_heartbeat", c.stored);
    const Json status = success("get_msp_status");
    EXPECT_EQ(status["configured"], true);
    EXPECT_EQ(status["connected"], c.connected);
    EXPECT_EQ(status["last_heartbeat"], c.shown);
    EXPECT_EQ(status["server_url"], server_.url() + "/base");
  }
}

// The URL is still in memory, but a disabled configuration counts as none.
TEST_F(HeartbeatTask, ADisabledConfigurationShowsNoServer) {
  management::msp_state().reset({server_.url(), "k", 60, false});
  const Json status = success("get_msp_status");
  EXPECT_EQ(status["configured"], false);
  EXPECT_EQ(status["server_url"], nullptr);
}

}  // namespace
}  // namespace hx::test
