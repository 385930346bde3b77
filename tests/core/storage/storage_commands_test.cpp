// The five db_* commands through the real dispatcher, against a real database file.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cmd/register_all.h"
#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "platform/time_text.h"
#include "support/dispatch_harness.h"
#include "support/temp_app_data.h"

namespace {

using hx::ipc::Json;
using hx::ipc::Outcome;
using hx::test::failure_text;
using hx::test::SqliteFile;
using hx::test::TempAppData;

// Runs the commands the way a caller would: success() and failure() send a name and JSON arguments
// through the harness to the registered command, which works on the database in app_data_. file()
// reaches that database by SQL, to set up rows a command should read or to check what it wrote.
class DatabaseCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    hx::cmd::register_all_commands(registry_);
    // restart() comes before file_ is opened, since the database file belongs to the application
    // data it starts. An empty answer ends the test here.
    ASSERT_NE(app_data_.restart(), "");
    file_.emplace(app_data_.database_file());
  }

  // The outcome is checked with EXPECT, so after a failed command the test goes on with the
  // returned value, and the message shows the command and its whole reply.
  Json success(const std::string& command, Json args = Json::object()) {
    auto reply = harness_.call(command, std::move(args));
    EXPECT_EQ(reply.outcome, Outcome::Success) << command << ": " << reply.value.dump();
    return reply.value;
  }
  // The outcome is not checked separately; callers compare the returned text with the exact error
  // they expect.
  std::string failure(const std::string& command, Json args = Json::object()) {
    return failure_text(harness_.call(command, std::move(args)));
  }
  SqliteFile& file() { return *file_; }

 private:
  TempAppData app_data_;
  hx::ipc::Registry registry_;
  // Built from registry_, so registry_ has to be declared before it.
  hx::test::DispatchHarness harness_{registry_};
  std::optional<SqliteFile> file_;
};

// `count` rows whose stored times are n minutes after midnight, n = 1..count.
void add_activity_rows(SqliteFile& file, int count) {
  // A higher n is a later time: n = 59 gives 00:59, and n = 60 gives 01:00. The count must stay
  // below 1440, where the hour would reach 24.
  for (int n = 1; n <= count; ++n) {
    file.exec(fmt::format(
        "INSERT INTO activity_log (id, event_type, title, description, severity, module, "
        "timestamp) VALUES ('a{0}', 'e', 't', 'd', 'low', 'service', "
        "'2026-01-01T{1:02}:{2:02}:00+00:00')",
        n, n / 60, n % 60));
  }
}

TEST_F(DatabaseCommands, GetSettingAnswersTheValueOrNull) {
  EXPECT_EQ(success("db_get_setting", {{"key", "theme"}}), "dark");
  // A key that was never written is a successful answer of null, not a failure.
  EXPECT_EQ(success("db_get_setting", {{"key", "never_written"}}), nullptr);
}

TEST_F(DatabaseCommands, SetSettingAnswersNullAndTheSecondWriteWins) {
  EXPECT_EQ(success("db_set_setting", {{"key", "msp_server_url"}, {"value", "https://a"}}),
            nullptr);
  EXPECT_EQ(success("db_set_setting", {{"key", "msp_server_url"}, {"value", "https://b"}}),
            nullptr);
  EXPECT_EQ(success("db_get_setting", {{"key", "msp_server_url"}}), "https://b");
  // Reading the value back does not show whether the first row was replaced or a second one was
  // added; the count does.
  EXPECT_EQ(file().value("SELECT count(*) FROM settings WHERE key = 'msp_server_url'"), "1");
}

TEST_F(DatabaseCommands, RecentActivityLimits) {
  // Sixty rows are more than the default limit of 50, so the default can be told from no limit at
  // all.
  add_activity_rows(file(), 60);
  const struct {
    const char* label;
    Json args;
    // A missing limit and a null one both mean 50, and 0 means no rows. A negative limit lifts the
    // bound, as in SQLite's LIMIT, so -1 and the smallest 32-bit integer both give all 60 rows.
    std::size_t answered;
  } cases[] = {
      {"absent", Json::object(), 50},
      {"null", {{"limit", nullptr}}, 50},
      {"zero", {{"limit", 0}}, 0},
      {"seven", {{"limit", 7}}, 7},
      {"negative", {{"limit", -1}}, 60},
      {"most negative", {{"limit", -2147483648LL}}, 60},
      {"largest", {{"limit", 2147483647}}, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Json rows = success("db_get_recent_activity", c.args);
    ASSERT_EQ(rows.size(), c.answered);
    // The newest row comes first: row i is a(60 - i), so a limit of 7 gives a60 down to a54.
    for (std::size_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ(rows[i]["id"], fmt::format("a{}", 60 - i));
  }
  // One more than the largest 32-bit signed integer. It has to be refused, because wrapped around
  // it would turn negative and so mean no limit.
  EXPECT_EQ(failure("db_get_recent_activity", {{"limit", 2147483648LL}}),
            "invalid args `limit` for command `db_get_recent_activity`: invalid value: "
            "integer `2147483648`, expected i32");
}

TEST_F(DatabaseCommands, RecentActivityRowsAsJson) {
  // The second row's time has no offset and is therefore read as the current time, which this
  // clock makes predictable. That row answers 2030 and still comes second, so the order follows
  // the stored column and not the time in the answer.
  hx::test::ScopedFake<hx::test::FixedClock> clock(
      hx::platform::parse_rfc3339("2030-06-07T08:09:10Z").value());
  file().exec(
      "INSERT INTO activity_log (id, event_type, title, description, severity, module, "
      "timestamp) VALUES "
      "('stored', 'service_started', 'Service', 'Started', 'info', 'service', "
      "'2026-02-03T04:05:06.500+00:00'), "
      "('sqlite_time', 'x', 'y', 'z', 'low', 'monitoring', '2026-02-03 04:05:06')");
  EXPECT_EQ(success("db_get_recent_activity"), Json::parse(R"([
    {"id":"stored","event_type":"service_started","title":"Service","description":"Started",
     "severity":"info","module":"service","timestamp":"2026-02-03T04:05:06.500Z"},
    {"id":"sqlite_time","event_type":"x","title":"y","description":"z","severity":"low",
     "module":"monitoring","timestamp":"2030-06-07T08:09:10Z"}])"));
}

TEST_F(DatabaseCommands, RecentScansAsJsonNewestFirstAndLimited) {
  // An empty table answers an empty array, not null.
  EXPECT_EQ(success("db_get_recent_scans"), Json::array());
  // Twenty-five rows exceed the default limit of 20. Odd rows get a completion time and even ones
  // NULL, and files_scanned starts above five thousand million, so it does not fit in 32 bits. Row
  // 25 thus has a completion time and 5000000025 files, and row 24 has null and 5000000024.
  for (int n = 1; n <= 25; ++n) {
    file().exec(fmt::format(
        "INSERT INTO scans (id, scan_type, status, started_at, completed_at, threats_found, "
        "files_scanned) VALUES ('s{0}', 'quick', 'completed', '2026-01-{0:02}T10:00:00+00:00', "
        "{1}, {0}, {2})",
        n, n % 2 ? "'2026-01-01T11:00:00+00:00'" : "NULL", 5000000000LL + n));
  }
  EXPECT_EQ(success("db_get_recent_scans").size(), 20u);
  EXPECT_EQ(success("db_get_recent_scans", {{"limit", -1}}).size(), 25u);
  EXPECT_EQ(success("db_get_recent_scans", {{"limit", 0}}), Json::array());
  // Newest means the latest started_at. The completion times are the same in every odd row and
  // would not give this order.
  EXPECT_EQ(success("db_get_recent_scans", {{"limit", 2}}), Json::parse(R"([
    {"id":"s25","scan_type":"quick","status":"completed","started_at":"2026-01-25T10:00:00Z",
     "completed_at":"2026-01-01T11:00:00Z","threats_found":25,"files_scanned":5000000025},
    {"id":"s24","scan_type":"quick","status":"completed","started_at":"2026-01-24T10:00:00Z",
     "completed_at":null,"threats_found":24,"files_scanned":5000000024}])"));
}

// One unreadable row is neither skipped nor filled with a default: the command fails and names the
// column. The value 4294967296 is 2 to the power 32, whose low 32 bits are all zero, so cutting it
// down to 32 bits would have answered 0 threats without any error.
TEST_F(DatabaseCommands, AnUnreadableColumnFailsTheWholeCommand) {
  const struct {
    const char* label;
    const char* insert;
    const char* command;
    const char* error;
  } cases[] = {
      {"NULL description",
       "INSERT INTO activity_log (id, event_type, title, description, severity, module, "
       "timestamp) VALUES ('n', 'e', 't', NULL, 'low', 'm', '2026-01-01T00:00:00+00:00')",
       "db_get_recent_activity",
       "Database error: column `description` holds NULL where text was expected"},
      {"NULL severity",
       "INSERT INTO activity_log (id, event_type, title, description, severity, module, "
       "timestamp) VALUES ('n', 'e', 't', 'd', NULL, 'm', '2026-01-01T00:00:00+00:00')",
       "db_get_recent_activity",
       "Database error: column `severity` holds NULL where text was expected"},
      {"NULL module",
       "INSERT INTO activity_log (id, event_type, title, description, severity, module) "
       "VALUES ('n', 'e', 't', 'd', 'low', NULL)",
       "db_get_recent_activity",
       "Database error: column `module` holds NULL where text was expected"},
      {"NULL started_at", "INSERT INTO scans (id, scan_type) VALUES ('s', 'quick')",
       "db_get_recent_scans",
       "Database error: column `started_at` holds NULL where text was expected"},
      {"NULL threats_found",
       "INSERT INTO scans (id, scan_type, started_at, threats_found) "
       "VALUES ('s', 'quick', '2026-01-01T00:00:00+00:00', NULL)",
       "db_get_recent_scans",
       "Database error: column `threats_found` holds NULL where an integer was expected"},
      {"threats_found beyond 32 bits",
       "INSERT INTO scans (id, scan_type, started_at, threats_found) "
       "VALUES ('s', 'quick', '2026-01-01T00:00:00+00:00', 4294967296)",
       "db_get_recent_scans",
       "Database error: column `threats_found` holds 4294967296, outside the 32-bit range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases reuse the ids n, s and a1 to a3, which would collide without this. It also leaves
    // the row under test as the only unreadable one.
    file().exec("DELETE FROM activity_log; DELETE FROM scans;");
    add_activity_rows(file(), 3);  // readable rows do not rescue the command
    file().exec(c.insert);
    EXPECT_EQ(failure(c.command), c.error);
  }
}

TEST_F(DatabaseCommands, ThreatStatsAsJson) {
  // Dates in 2001 keep the rows out of today and this week whenever the test runs. Only row a is
  // unresolved: quarantined does not count, nor does a missing status.
  file().exec(
      "INSERT INTO threats (id, name, severity, status, detected_at) VALUES "
      "('a', 'x', 'high', 'detected', '2001-01-01T00:00:00+00:00'), "
      "('b', 'x', 'high', 'quarantined', '2001-01-01T00:00:00+00:00'), "
      "('c', 'x', 'low', NULL, '2001-01-01T00:00:00+00:00')");
  EXPECT_EQ(success("db_get_threat_stats"),
            Json::parse(R"({"total_threats":3,"threats_today":0,"threats_this_week":0,
                            "unresolved_threats":1,"by_severity":{"high":2,"low":1}})"));
}

// With an open database, a failing statement must reach the caller as an error and not as the
// empty answers given when no database is open. The commands put "Database error: " before
// SQLite's message.
TEST_F(DatabaseCommands, AFailingStatementAnswersDatabaseError) {
  file().exec("DROP TABLE threats");
  // Dropping threats leaves settings usable, so each table is dropped just before the commands
  // that need it.
  EXPECT_EQ(failure("db_get_threat_stats"), "Database error: no such table: threats");
  file().exec("DROP TABLE settings");
  EXPECT_EQ(failure("db_get_setting", {{"key", "theme"}}),
            "Database error: no such table: settings");
  EXPECT_EQ(failure("db_set_setting", {{"key", "theme"}, {"value", "x"}}),
            "Database error: no such table: settings");
}

}  // namespace
