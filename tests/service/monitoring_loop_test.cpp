// The monitoring loop against a clock that moves only when it rests, a scripted listing and a
// real database in a temporary app folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/storage/settings_store.h"
#include "service/monitoring_loop.h"
#include "service/service_test_seams.h"
#include "support/process_resets.h"
#include "support/temp_app_data.h"

namespace hx::service {
namespace {

using std::chrono::seconds;

// Each test sets up the world and, where needed, the stored settings, runs a fixed number of
// cycles, and then reads the pauses, errors and heartbeats from the world and the rows from the
// database. Elapsed time comes from the scripted rests, so hours pass without waiting and limits
// can be met to the second.
class MonitoringLoop : public ::testing::Test {
 protected:
  // A database that failed to open would make the tests that expect no rows pass for the wrong
  // reason.
  void SetUp() override { ASSERT_EQ(app_.restart().find("open failed"), std::string::npos); }

  void configure(const std::string& json) {
    ASSERT_TRUE(core::set_setting("service_config", json));
  }

  // Runs the loop until it has rested `cycles` times.
  void run_cycles(int cycles) {
    std::atomic<bool> stop{false};
    // The flag is set during a rest and ends the loop before its next cycle, so n rests mean n
    // cycles. The callback refers to locals of this function, which is sound because the loop runs
    // to its end inside it.
    world_.after_rest = [&](int rests) {
      if (rests >= cycles) stop = true;
    };
    run_monitoring_loop(stop, world_.seams());
  }

  std::vector<std::vector<std::string>> entries() {
    return db().rows(
        "SELECT event_type, title, description, severity, module FROM activity_log ORDER BY rowid");
  }

  // Opens the database file anew on each call, apart from the connection the loop writes through.
  // It therefore still works after reset_database().
  test::SqliteFile db() { return test::SqliteFile(app_.database_file()); }

  test::TempAppData app_;
  test::LoopWorld world_;
};

// Leaves the local end and the process id at their defaults; held_open() fills them in where they
// matter.
ObservedConnection connection(std::string address, std::uint16_t port, std::string process) {
  return {std::move(address), port, std::move(process)};
}

TEST_F(MonitoringLoop, WithoutConfigurationItRestsTenSecondsAndListsEveryCycle) {
  run_cycles(3);
  EXPECT_EQ(world_.pauses(), (std::vector<seconds>{seconds(10), seconds(10), seconds(10)}));
  EXPECT_EQ(world_.listings(), 3);
  EXPECT_TRUE(world_.heartbeats().empty());  // due at 30 s, but no server is set
  EXPECT_TRUE(entries().empty());
}

TEST_F(MonitoringLoop, AStopBeforeTheLoopRunsNoCycle) {
  // The flag is looked at before the first cycle, not only after a rest.
  std::atomic<bool> stop{true};
  run_monitoring_loop(stop, world_.seams());
  EXPECT_EQ(world_.listings(), 0);
  EXPECT_EQ(world_.rests(), 0);
}

TEST_F(MonitoringLoop, TheConfigurationSetsPauseAutoScanAndHeartbeat) {
  configure(
      R"({"monitoring_interval_secs": 5, "heartbeat_interval_secs": 60, "auto_scan_enabled": false,
          "real_time_protection": true, "network_monitoring": true})");
  ASSERT_TRUE(core::set_setting("msp_server_url", "http://127.0.0.1:9"));
  // Cycles start at 0, 3600, 3601, 3660, 3662 s.
  world_.script_rests({seconds(3600), seconds(1), seconds(59), seconds(2)});
  run_cycles(5);
  // The pause is what the loop asked for; how far the clock really moved, here 3600 s, is up to
  // the script.
  EXPECT_EQ(world_.pauses().front(), seconds(5));
  EXPECT_EQ(world_.listings(), 5);
  EXPECT_TRUE(entries().empty());             // no auto-scan entry
  // The interval must be exceeded: 3660 is exactly 60 s after the heartbeat at 3600 and sends
  // nothing, while 3662 is 62 s after it.
  ASSERT_EQ(world_.heartbeats().size(), 2u);  // at 3600 s and at 3662 s, not at 3660 s
  EXPECT_EQ(world_.heartbeats()[0].url, "http://127.0.0.1:9");
  EXPECT_EQ(world_.heartbeats()[0].host_name, "test-host");
}

TEST_F(MonitoringLoop, PauseIsTheIntervalCappedAtTenAndAtLeastOneSecond) {
  // Zero is raised to one second, so the loop cannot spin without resting. The cap has to be
  // applied before the value becomes signed seconds: UINT64_MAX would turn into -1 there and end
  // at one second instead of ten.
  const std::pair<std::uint64_t, seconds> cases[] = {
      {0, seconds(1)},   {1, seconds(1)},   {5, seconds(5)},          {10, seconds(10)},
      {11, seconds(10)}, {60, seconds(10)}, {UINT64_MAX, seconds(10)}};
  for (const auto& [interval, pause] : cases) {
    ServiceConfig config;
    config.monitoring_interval_secs = interval;
    EXPECT_EQ(monitoring_pause(config), pause) << interval;
  }
}

TEST_F(MonitoringLoop, OnlyRemotePortsCountAndEachConnectionIsOneThreatRow) {
  world_.listing = [] {
    return ConnectionListing(std::vector<ObservedConnection>{
        connection("10.0.0.5", 31337, "evil.exe"),
        connection("10.0.0.6", 443, "browser.exe"),  // local port 4444 is not looked at
        connection("192.0.2.1", 12345, "PID:4242"),
    });
  };
  run_cycles(1);
  const auto logged = entries();
  ASSERT_EQ(logged.size(), 1u);
  // The cycle writes one activity row with the count, whereas the threats table gets one row for
  // each connection.
  EXPECT_EQ(logged[0], (std::vector<std::string>{
                           "suspicious_connection", "Detected 2 suspicious network connections",
                           "Detected 2 suspicious network connections", "high", "service"}));
  const auto rows = db().rows(
      "SELECT scan_id, name, severity, file_path, status, action_taken FROM threats ORDER BY "
      "rowid");
  ASSERT_EQ(rows.size(), 2u);
  // file_path holds the process text of the listing, and the columns that have no value here come
  // back as the text NULL.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"NULL", "Suspicious connection to 10.0.0.5:31337",
                                               "high", "evil.exe", "detected", "NULL"}));
  EXPECT_EQ(rows[1][1], "Suspicious connection to 192.0.2.1:12345");
  EXPECT_EQ(rows[1][3], "PID:4242");
  for (const auto& detected : db().column("SELECT detected_at FROM threats")) {
    EXPECT_TRUE(detected.ends_with("+00:00")) << detected;
    // Date, `T`, time and offset take 10 + 1 + 8 + 6 = 25 characters; fractions of a second can
    // only make it longer.
    EXPECT_EQ(detected.size() >= 25u, true) << detected;
  }
  EXPECT_EQ(db().column("SELECT id FROM threats")[0].size(), 36u);
}

TEST_F(MonitoringLoop, EverySuspiciousPortIsSeen) {
  world_.listing = [] {
    std::vector<ObservedConnection> all;
    // Five of the seven ports count. 4445, next to a suspicious port, and 80 show that the match
    // is exact.
    for (std::uint16_t port : {4444, 5555, 6666, 31337, 12345, 4445, 80})
      all.push_back(connection("203.0.113.9", port, "x"));
    return ConnectionListing(all);
  };
  run_cycles(1);
  EXPECT_EQ(db().value("SELECT COUNT(*) FROM threats"), "5");
}

// Answers the listings in turn, the last one again once they run out.
std::function<ConnectionListing()> listings(std::vector<ConnectionListing> script) {
  // The position lives inside the closure, hence `mutable`. The script must hold at least one
  // listing: with none, size() - 1 would wrap around and the index would run past the end.
  return [script = std::move(script), next = std::size_t{0}]() mutable {
    return script[std::min(next++, script.size() - 1)];
  };
}

// Sets both ends and the process id, so a test can change one of them at a time and see whether
// the connection counts as a new one.
ObservedConnection held_open(std::uint16_t local_port = 50000) {
  ObservedConnection held = connection("198.51.100.7", 4444, "nc");
  held.local_address = "10.0.0.2";
  held.local_port = local_port;
  held.process_id = 77;
  return held;
}

TEST_F(MonitoringLoop, AConnectionIsRecordedWhenFirstSeenAndAgainOnlyAfterItClosed) {
  using Listed = std::vector<ObservedConnection>;
  // Open for three cycles, gone for one, back for two; a failed listing forgets nothing.
  world_.listing = listings({Listed{held_open()}, Listed{held_open()},
                             std::unexpected("Failed to run netstat: busy"), Listed{held_open()},
                             Listed{}, Listed{held_open()}, Listed{held_open()}});
  run_cycles(7);
  // Cycle 1 records it, 2 knows it, 3 fails and keeps what was known, so 4 stays silent. The empty
  // listing in 5 forgets it, 6 records it again and 7 knows it.
  EXPECT_EQ(db().value("SELECT COUNT(*) FROM threats"), "2");
  EXPECT_EQ(db().column("SELECT description FROM activity_log WHERE event_type = "
                        "'suspicious_connection' ORDER BY rowid"),
            (std::vector<std::string>{"Detected 1 suspicious network connections",
                                      "Detected 1 suspicious network connections"}));
}

TEST_F(MonitoringLoop, AnotherEndOrProcessIsAnotherConnection) {
  // Each copy differs from the original in exactly one field, so leaving any of the five out of
  // the comparison would lose a row. Port 5555 is itself suspicious and therefore still counts.
  std::vector<ObservedConnection> others(5, held_open());
  others[0].local_address = "10.0.0.3";
  others[1].local_port = 50001;
  others[2].remote_address = "198.51.100.8";
  others[3].remote_port = 5555;
  others[4].process_id = 78;
  std::vector<ObservedConnection> all{held_open()};
  all.insert(all.end(), others.begin(), others.end());
  all.push_back(held_open());  // listed twice: still one connection
  world_.listing = listings({std::vector{held_open()}, all, all});
  run_cycles(3);
  EXPECT_EQ(db().value("SELECT COUNT(*) FROM threats"), "6");
  // The first cycle reports the original and the second only the five new ones, although seven are
  // listed. The third finds nothing new and writes no row.
  EXPECT_EQ(db().column("SELECT description FROM activity_log ORDER BY rowid"),
            (std::vector<std::string>{"Detected 1 suspicious network connections",
                                      "Detected 5 suspicious network connections"}));
}

TEST_F(MonitoringLoop, AFailedListingIsOneLineAndTheCycleGoesOn) {
  world_.listing = [] { return ConnectionListing(std::unexpected("Failed to run netstat: gone")); };
  // The second cycle starts late enough for the auto-scan entry, which shows that the work after a
  // failed listing is still done.
  world_.script_rests({seconds(3601)});
  run_cycles(2);
  // The same fault is reported again in the next cycle; repeats are not held back.
  EXPECT_EQ(world_.errors(),
            "Network monitoring error: Failed to run netstat: gone\n"
            "Network monitoring error: Failed to run netstat: gone\n");
  EXPECT_EQ(db().value("SELECT COUNT(*) FROM activity_log WHERE event_type = 'auto_scan_started'"),
            "1");
}

TEST_F(MonitoringLoop, NetworkMonitoringOffListsNothing) {
  configure(R"({"monitoring_interval_secs": 60, "heartbeat_interval_secs": 30,
                "auto_scan_enabled": true, "real_time_protection": false,
                "network_monitoring": false})");
  run_cycles(2);
  // The listing is not even asked for, rather than fetched and ignored.
  EXPECT_EQ(world_.listings(), 0);
}

TEST_F(MonitoringLoop, TheAutoScanEntryNeedsMoreThanAnHour) {
  // Cycles start at 0, 3600 and 3601 s after the loop began.
  world_.script_rests({seconds(3600), seconds(1)});
  run_cycles(3);
  EXPECT_EQ(entries(), (std::vector<std::vector<std::string>>{
                           {"auto_scan_started", "Starting automated quick scan",
                            "Starting automated quick scan", "info", "service"}}));
}

TEST_F(MonitoringLoop, TheAutoScanMarkMovesWithEachEntry) {
  // 0, 3601 (entry), 7201 (exactly 3600 later: none), 7202 (entry).
  world_.script_rests({seconds(3601), seconds(3600), seconds(1)});
  run_cycles(4);
  EXPECT_EQ(db().value("SELECT COUNT(*) FROM activity_log"), "2");
}

TEST_F(MonitoringLoop, TheHeartbeatIsDueOnlyWhenMoreThanItsIntervalPassed) {
  ASSERT_TRUE(core::set_setting("msp_server_url", "https://msp.example/"));
  // Default interval 30 s: cycles at 0, 30, 31, 61, 62.
  world_.script_rests({seconds(30), seconds(1), seconds(30), seconds(1)});
  run_cycles(5);
  // Sent at 31 and at 62, each 31 s after the mark before it; at 30 and 61 exactly 30 s have
  // passed, which is not more than the interval.
  ASSERT_EQ(world_.heartbeats().size(), 2u);
  EXPECT_EQ(world_.heartbeats()[1].url, "https://msp.example/");  // the loop does not tidy it
}

TEST_F(MonitoringLoop, AHeartbeatIntervalOfZeroSendsWheneverTimeHasPassed) {
  configure(R"({"monitoring_interval_secs": 10, "heartbeat_interval_secs": 0,
                "auto_scan_enabled": true, "real_time_protection": true,
                "network_monitoring": true})");
  ASSERT_TRUE(core::set_setting("msp_server_url", "http://127.0.0.1:9"));
  run_cycles(3);
  // Even with zero the passed time must be greater than the interval, and in the first cycle it is
  // zero as well; the two later cycles send.
  EXPECT_EQ(world_.heartbeats().size(), 2u);  // the fake clock stood still for the first cycle
}

TEST_F(MonitoringLoop, AHeartbeatThatCannotBeSentIsOneLineAndTheMarkStillMoves) {
  ASSERT_TRUE(core::set_setting("msp_server_url", "http://127.0.0.1:9"));
  world_.heartbeat_answer = std::unexpected("Failed to create HTTP client");
  world_.script_rests({seconds(31), seconds(30), seconds(1)});
  run_cycles(4);
  // A mark that stayed at 0 after the failure would make the cycle at 61 send too, giving three
  // attempts instead of two.
  EXPECT_EQ(world_.heartbeats().size(), 2u);  // at 31 and 62, not at 61
  EXPECT_EQ(world_.errors(),
            "Heartbeat error: Failed to create HTTP client\n"
            "Heartbeat error: Failed to create HTTP client\n");
}

TEST_F(MonitoringLoop, AFaultInOneCycleCostsOnlyThatCycle) {
  int calls = 0;
  world_.listing = [&]() -> ConnectionListing {
    // The exception leaves the listing itself, unlike the error value of an ordinary failure, and
    // so takes the other path, with its own line of text.
    if (++calls == 1) throw std::runtime_error("listing exploded");
    return std::vector{connection("198.51.100.7", 5555, "nc")};
  };
  run_cycles(2);
  EXPECT_EQ(world_.errors(), "Service error: monitoring cycle failed: listing exploded\n");
  // The second cycle sees the connection for the first time and records it as usual.
  EXPECT_EQ(db().value("SELECT COUNT(*) FROM threats"), "1");
}

TEST_F(MonitoringLoop, WithoutADatabaseNothingIsStoredAndNothingIsSent) {
  // Closes the program's database while the file stays, so the counts below can still be read from
  // its tables.
  core::reset_database();
  world_.listing = [] {
    return ConnectionListing(std::vector{connection("198.51.100.7", 6666, "nc")});
  };
  // More than an hour passes, so the auto-scan entry is due as well and has to be dropped without
  // an error line.
  world_.script_rests({seconds(3601)});
  run_cycles(2);
  EXPECT_TRUE(world_.errors().empty());
  EXPECT_TRUE(world_.heartbeats().empty());
  EXPECT_EQ(db().value("SELECT COUNT(*) FROM threats"), "0");
  EXPECT_EQ(db().value("SELECT COUNT(*) FROM activity_log"), "0");
}

}  // namespace
}  // namespace hx::service
