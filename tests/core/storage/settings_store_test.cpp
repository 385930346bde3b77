// The settings store, the activity log, the threat counts and stored-time reading, against a
// real database file; and the fixed answers of every operation without a database.

#include "core/storage/settings_store.h"

#include <gtest/gtest.h>

#include "core/storage/activity_log.h"
#include "core/storage/database.h"
#include "core/storage/scan_table.h"
#include "core/storage/stored_time.h"
#include "core/storage/threat_statistics.h"
#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "platform/time_text.h"
#include "support/temp_app_data.h"
#include "support/text_pattern.h"

namespace hx::core {
namespace {

using namespace std::chrono_literals;
using platform::parse_rfc3339;
using platform::to_rfc3339_z;
using test::SqliteFile;
using test::TempAppData;

// Reads a time literal for the tests. A literal that does not parse is reported with EXPECT, which
// lets the function go on, so the caller gets a default SystemTime and the test is marked failed
// rather than stopped.
platform::SystemTime at(std::string_view rfc3339) {
  auto parsed = parse_rfc3339(rfc3339);
  EXPECT_TRUE(parsed) << rfc3339;
  return parsed.value_or(platform::SystemTime{});
}

// The stored value, or the error text in angle brackets so that a comparison shows it.
std::optional<std::string> setting(std::string_view key) {
  // Three outcomes stay apart here: an error becomes "<text>", a missing key stays an empty
  // optional, and a stored value comes back as it is. An empty stored string is therefore not
  // mistaken for a missing key.
  auto value = get_setting(key);
  if (!value) return "<" + value.error() + ">";
  return *value;
}

// Each test gets its own temporary application data with a migrated database in it. The tests call
// the store's functions and use file() to arrange or check rows by SQL in the same database file.
// file_ is optional because it can be opened only after restart() has run, and being declared last
// it is destroyed before app_data_.
class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The text returned by restart() must mention an applied migration. Otherwise this fatal
    // assertion ends SetUp, and the test body, which would dereference an empty file_, does not
    // run.
    ASSERT_NE(app_data_.restart().find("Applied migration"), std::string::npos);
    file_.emplace(app_data_.database_file());
  }
  SqliteFile& file() { return *file_; }

 private:
  TempAppData app_data_;
  std::optional<SqliteFile> file_;
};

TEST_F(SettingsStore, ReadsDefaultsAndWrittenValuesAndNothingForUnknownKeys) {
  EXPECT_EQ(setting("theme"), std::optional<std::string>("dark"));
  EXPECT_EQ(setting("never_written"), std::optional<std::string>());
  ASSERT_TRUE(set_setting("theme", "light"));
  EXPECT_EQ(setting("theme"), std::optional<std::string>("light"));
}

TEST_F(SettingsStore, WritingAKeyTwiceKeepsOneRowWithTheSecondValueAndItsTime) {
  ASSERT_TRUE(set_setting("endpoint_id", "first"));
  // Stored times have a resolution of one second, so two quick writes could carry the same text.
  // Moving the first one back to the year 2000 makes the update by the second write visible.
  file().exec("UPDATE settings SET updated_at = '2000-01-01 00:00:00' WHERE key = 'endpoint_id'");
  ASSERT_TRUE(set_setting("endpoint_id", "second"));
  auto rows = file().rows("SELECT value, updated_at FROM settings WHERE key = 'endpoint_id'");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "second");
  // The settings table keeps the form with a space and no offset, unlike the activity log, whose
  // times have a "T" and "+00:00".
  EXPECT_TRUE(test::matches_pattern(rows[0][1], R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")) << rows[0][1];
  EXPECT_NE(rows[0][1], "2000-01-01 00:00:00");
}

TEST_F(SettingsStore, KeysAndValuesAreStoredVerbatimWhateverTheyHold) {
  // Pasted into the SQL text, this key would close the string literal and drop the table. The
  // value adds both kinds of quote, a line break, a non-ASCII letter, comment dashes and something
  // that looks like a bound parameter.
  const std::string key = "k'); DROP TABLE settings; --";
  const std::string value = "v\"'\n\u00e9 -- ?1";
  ASSERT_TRUE(set_setting(key, value));
  EXPECT_EQ(setting(key), std::optional<std::string>(value));
  // Six settings exist from the start and this key makes seven. The count also shows that the
  // table is still there.
  EXPECT_EQ(file().value("SELECT count(*) FROM settings"), "7");
}

TEST_F(SettingsStore, AValueThatIsNotTextIsAnError) {
  // SQLite does not convert a blob to text, whatever type the column is declared with, so the read
  // really meets a blob.
  file().exec("INSERT INTO settings (key, value) VALUES ('blob', x'00ff')");
  auto read = get_setting("blob");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "column `value` holds a blob where text was expected");
}

TEST_F(SettingsStore, ActivityEntriesAreStoredWithTheOffsetFormOfTheirTime) {
  // The clock must be fixed before the entry is created, because the expected row below holds this
  // instant to the millisecond.
  test::ScopedFake<test::FixedClock> clock(at("2026-03-04T05:06:07.250Z"));
  ActivityLog entry =
      new_activity_log_entry("cpu_spike", "High CPU", "CPU at 97%", "medium", "monitoring");
  EXPECT_EQ(entry.id.size(), 36u);
  ASSERT_TRUE(insert_activity(entry));
  // The row is compared whole. SqliteFile gives an SQL NULL as the text "NULL", which is how the
  // unset metadata column appears, and the UTC time is stored with "+00:00" rather than "Z".
  EXPECT_EQ(file().rows("SELECT id, event_type, title, description, severity, module, timestamp, "
                        "metadata FROM activity_log"),
            (std::vector<std::vector<std::string>>{{entry.id, "cpu_spike", "High CPU", "CPU at 97%",
                                                    "medium", "monitoring",
                                                    "2026-03-04T05:06:07.250+00:00", "NULL"}}));
  // Inserting the same entry again repeats its id. The store refuses it and passes on SQLite's own
  // message, without the "Database error: " prefix that the commands put in front.
  auto again = insert_activity(entry);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "UNIQUE constraint failed: activity_log.id");
}

TEST_F(SettingsStore, ThreatCountsBySeverityAndStatus) {
  // detected_at is left out so that the column default fills it. The statuses quarantined,
  // resolved and deleted, and the missing one, must all stay out of the unresolved count, which
  // leaves rows a and f.
  file().exec(
      "INSERT INTO threats (id, name, severity, status) VALUES "
      "('a', 'x', 'high', 'detected'), ('b', 'x', 'high', 'quarantined'), "
      "('c', 'x', 'low', NULL), ('d', 'x', 'critical', 'resolved'), "
      "('e', 'x', 'medium', 'deleted'), ('f', 'x', 'low', 'investigating')");
  auto counts = get_threat_statistics();
  ASSERT_TRUE(counts) << counts.error();
  EXPECT_EQ(counts->total_threats, 6);
  EXPECT_EQ(counts->unresolved_threats, 2);  // detected and investigating; NULL is not counted
  EXPECT_EQ(counts->by_severity, (std::map<std::string, std::int32_t>{
                                     {"critical", 1}, {"high", 2}, {"low", 2}, {"medium", 1}}));
  // Every row took CURRENT_TIMESTAMP, which is today and within the week.
  EXPECT_EQ(counts->threats_today, 6);
  EXPECT_EQ(counts->threats_this_week, 6);
}

// A plain text comparison goes wrong on the boundary day: "T" sorts after a space, so
// "2026-03-01T09:00:00+00:00" would count as later than "2026-03-01 10:00:00" although it is an
// hour earlier. The rows one hour either side of seven days show the difference.
TEST_F(SettingsStore, TheWeeksThreatsAreCountedByTimeNotByText) {
  // Times are relative to SQLite's own 'now', written as the program stores them ("T", offset).
  const struct {
    const char* id;
    // An SQL expression put into the INSERT unquoted, so SQLite works the time out itself; plain
    // text therefore brings its own quotes. The plus-five row is moved five hours ahead and
    // labelled +05:00, which makes it exactly six days old.
    const char* detected_at_sql;
    bool within_week;
  } rows[] = {
      {"earlier_in_the_day_seven_days_ago",
       "strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-7 days', '-1 hours')", false},
      {"eight_days_ago", "strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-8 days')", false},
      {"later_in_the_day_seven_days_ago",
       "strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-7 days', '+1 hours')", true},
      {"six_days_ago_written_at_plus_five",
       "strftime('%Y-%m-%dT%H:%M:%S+05:00', 'now', '-6 days', '+5 hours')", true},
      {"sqlite_form_yesterday", "datetime('now', '-1 days')", true},
      {"not_a_time", "'sometime last week'", false},
      {"no_time", "NULL", false},
  };
  int expected = 0;
  for (const auto& row : rows) {
    file().exec(std::string("INSERT INTO threats (id, name, detected_at) VALUES ('") + row.id +
                "', 'x', " + row.detected_at_sql + ")");
    // Three of the seven rows are within the week. The total still counts all seven, including the
    // row with no time and the one whose time cannot be read.
    expected += row.within_week ? 1 : 0;
  }
  auto counts = get_threat_statistics();
  ASSERT_TRUE(counts) << counts.error();
  EXPECT_EQ(counts->total_threats, 7);
  EXPECT_EQ(counts->threats_this_week, expected);
}

TEST_F(SettingsStore, ThreatsTodayAreThoseOfTheCurrentUtcDate) {
  // Unlike 'now', the text 'today' is not a time string SQLite understands, so the third row must
  // not be counted.
  file().exec(
      "INSERT INTO threats (id, name, detected_at) VALUES "
      "('now', 'x', strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now')), "
      "('two_days_ago', 'x', strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-2 days')), "
      "('unreadable', 'x', 'today')");
  auto counts = get_threat_statistics();
  ASSERT_TRUE(counts) << counts.error();
  EXPECT_EQ(counts->threats_today, 1);
}

TEST(StoredTime, ParsesRfc3339WithAnOffsetAndOtherwiseGivesTheCurrentTime) {
  // The fixed time lies years after every stored one, so a fallback to the clock cannot be
  // mistaken for a parsed value.
  test::ScopedFake<test::FixedClock> clock(at("2030-01-02T03:04:05Z"));
  const struct {
    // What decides is the offset: a space or a small "t" between date and time is accepted if an
    // offset follows, while a complete date and time without one falls back to the clock. Offsets
    // are converted to UTC, so 23:30 at -01:00 becomes 00:30 on the next day.
    const char* stored;
    const char* read_as;
  } cases[] = {
      {"2024-03-01T10:00:00+00:00", "2024-03-01T10:00:00Z"},
      {"2024-03-01T10:00:00.125+00:00", "2024-03-01T10:00:00.125Z"},
      {"2024-03-01 10:00:00+02:00", "2024-03-01T08:00:00Z"},
      {"2024-03-01t10:00:00Z", "2024-03-01T10:00:00Z"},
      {"2024-03-01T23:30:00-01:00", "2024-03-02T00:30:00Z"},
      {"2024-03-01 10:00:00", "2030-01-02T03:04:05Z"},  // SQLite's CURRENT_TIMESTAMP form
      {"2024-03-01", "2030-01-02T03:04:05Z"},
      {"yesterday", "2030-01-02T03:04:05Z"},
      {"", "2030-01-02T03:04:05Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_rfc3339_z(parse_timestamp_or_now(c.stored)), c.read_as) << c.stored;
  }
}

TEST(NoDatabase, EveryStoreOperationGivesItsFixedAnswer) {
  TempAppData app_data;  // nothing opened
  // The database is one instance for the whole process, so the test first makes sure that it is
  // not open.
  ASSERT_FALSE(Database::instance().is_open());
  EXPECT_EQ(setting("theme"), std::optional<std::string>());
  // Without a database a write reports success but keeps nothing, as the next read shows.
  EXPECT_TRUE(set_setting("theme", "light"));
  EXPECT_EQ(setting("theme"), std::optional<std::string>());
  EXPECT_TRUE(insert_activity(new_activity_log_entry("a", "b", "c", "low", "service")));
  auto counts = get_threat_statistics();
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->total_threats + counts->threats_today + counts->threats_this_week +
                counts->unresolved_threats,
            0);
  EXPECT_TRUE(counts->by_severity.empty());
  auto activity = recent_activity_log(-1);
  ASSERT_TRUE(activity);
  EXPECT_TRUE(activity->empty());
  auto scans = recent_scans(-1);
  ASSERT_TRUE(scans);
  EXPECT_TRUE(scans->empty());
  // The operations must also leave the disk alone: none of them may create the application's
  // folder.
  EXPECT_FALSE(std::filesystem::exists(app_data.folder() / "Halvorix"));
}

}  // namespace
}  // namespace hx::core
