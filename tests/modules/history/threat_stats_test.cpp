// The statistics of the history: windows, series and trend over events made for each case, and
// the command on the samples, which count as no threat.

#include <gtest/gtest.h>

#include <algorithm>

#include "history_fixture.h"
#include "modules/history/threat_stats.h"
#include "platform/time_text.h"

namespace hx::test {
namespace {

using history::ThreatEvent;
using history::ThreatType;
using ipc::Json;
using std::chrono::hours;
using std::chrono::seconds;

// A resolved event made here has no resolved_at, so the resolved counts below rest on the flag
// alone.
ThreatEvent event_at(platform::SystemTime at, ThreatType type = ThreatType::Other,
                     bool resolved = false) {
  ThreatEvent event;
  event.id = "e";
  event.threat_type = type;
  event.timestamp = at;
  event.resolved = resolved;
  return event;
}

// The samples' times and kinds, as events read from a log.
std::vector<ThreatEvent> read_like_samples(platform::SystemTime now) {
  // With the flag left on, compute_threat_stats would skip all three events and the counts would
  // be zero.
  auto events = history::sample_threat_events(now);
  for (auto& event : events) event.sample = false;
  return events;
}

// At ten past midnight the three events are less than seven hours old but belong to 1 May. Today's
// count goes by calendar date and not by the last 24 hours, so it is 0 while the week's is 3.
TEST(ThreatStats, EventsBeforeMidnightCountOnTheirOwnDate) {
  const auto now = *platform::parse_rfc3339("2024-05-02T00:10:00Z");
  const auto stats = history::compute_threat_stats(read_like_samples(now), now);
  EXPECT_EQ(stats.total_threats, 3u);
  EXPECT_EQ(stats.threats_today, 0u);
  EXPECT_EQ(stats.threats_this_week, 3u);
  ASSERT_EQ(stats.daily_counts.size(), 14u);
  // The days run from oldest to newest and end with today: 13 days before 2 May is 19 April, index
  // 12 is yesterday and index 13 today.
  EXPECT_EQ(stats.daily_counts.front().date, "2024-04-19");
  EXPECT_EQ(stats.daily_counts[12].date, "2024-05-01");
  EXPECT_EQ(stats.daily_counts[12].count, 3u);
  EXPECT_EQ(stats.daily_counts[12].blocked, 1u);
  // The first and third samples are resolved. They are counted on the day of the event, in the
  // same row as its total.
  EXPECT_EQ(stats.daily_counts[12].resolved, 2u);
  EXPECT_EQ(stats.daily_counts[13].date, "2024-05-02");
  EXPECT_EQ(stats.daily_counts[13].count, 0u);
  ASSERT_EQ(stats.hourly_distribution.size(), 24u);
  for (std::size_t h = 0; h < 24; ++h) EXPECT_EQ(stats.hourly_distribution[h].hour, h);
  // 23:40, 22:10 and 18:10.
  EXPECT_EQ(stats.hourly_distribution[23].count, 1u);
  EXPECT_EQ(stats.hourly_distribution[22].count, 1u);
  EXPECT_EQ(stats.hourly_distribution[18].count, 1u);
}

// The one real event is at 11:00, beside samples at 11:30, 10:00 and 06:00. Hour 11 would show 2
// and hour 6 would show 1 if the samples were counted.
TEST(ThreatStats, SamplesCountNowhere) {
  const auto now = history_noon();
  auto events = history::sample_threat_events(now);
  events.push_back(event_at(now - hours(1), ThreatType::Malware));
  const auto stats = history::compute_threat_stats(events, now);
  EXPECT_EQ(stats.total_threats, 1u);
  EXPECT_EQ(stats.threats_today, 1u);
  EXPECT_EQ(stats.resolved_threats, 0u);
  EXPECT_EQ(stats.unresolved_threats, 1u);
  EXPECT_EQ(stats.by_severity.low + stats.by_severity.high, 0u);
  ASSERT_EQ(stats.by_type.size(), 1u);
  EXPECT_EQ(stats.by_type[0].threat_type, "Malware");
  // The share is taken of the counted events alone, one of one; with the samples in the total it
  // would be 25.
  EXPECT_FLOAT_EQ(stats.by_type[0].percentage, 100.0f);
  EXPECT_EQ(stats.daily_counts.back().count, 1u);
  EXPECT_EQ(stats.daily_counts.back().blocked, 0u);
  EXPECT_EQ(stats.hourly_distribution[11].count, 1u);
  EXPECT_EQ(stats.hourly_distribution[6].count, 0u);
}

TEST(ThreatStats, SayTheyCountTheEmulatedHostsRecordsWhenOneIsCounted) {
  const auto now = history_noon();
  auto events = history::sample_threat_events(now);
  events.push_back(event_at(now - hours(1), ThreatType::Malware));
  EXPECT_FALSE(history::compute_threat_stats(events, now).emulated);
  // The last event is the one pushed above and the only one that counts, so marking it is enough
  // to mark the whole result.
  events.back().emulated = true;
  EXPECT_TRUE(history::compute_threat_stats(events, now).emulated);
  events.pop_back();
  events.front().emulated = true;  // a sample counts nowhere, not even as the host's
  EXPECT_FALSE(history::compute_threat_stats(events, now).emulated);
}

// Blocked and resolved are not exclusive, so their sum may exceed the day's count, as here with 1
// and 1 out of 1.
TEST(ThreatStats, AResolvedBlockedEventCountsInBothColumnsOfItsDay) {
  const auto now = history_noon();
  const auto stats =
      history::compute_threat_stats({event_at(now, ThreatType::BlockedConnection, true)}, now);
  EXPECT_EQ(stats.daily_counts.back().count, 1u);
  EXPECT_EQ(stats.daily_counts.back().blocked, 1u);
  EXPECT_EQ(stats.daily_counts.back().resolved, 1u);
  EXPECT_EQ(stats.threats_today, 1u);
  EXPECT_EQ(stats.unresolved_threats, 0u);
}

// The change is measured against the previous period: 11 against 10 is 10 percent and "up".
// Exactly 5 percent either way, as with 21 or 19 against 20, still reads as "stable". With nothing
// in the previous period there is no base to divide by, so 3 against 0 gives 0 and "stable".
TEST(ThreatStats, TrendComparesTheLastThirtyDaysWithThePreviousThirty) {
  const auto now = history_noon();
  const struct {
    int month, previous;
    const char* direction;
    float change;
  } cases[] = {{11, 10, "up", 10.0f},  {10, 10, "stable", 0.0f}, {10, 20, "down", -50.0f},
               {3, 0, "stable", 0.0f}, {21, 20, "stable", 5.0f}, {19, 20, "stable", -5.0f},
               {0, 4, "down", -100.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.month << " vs " << c.previous);
    std::vector<ThreatEvent> events;
    // Events 29 days old fall within the last thirty days, and those 31 days old within the thirty
    // before. The extra one is 5,184,001 seconds old, one second more than 60 days, and would
    // change both percentage and direction if it were counted.
    for (int i = 0; i < c.month; ++i) events.push_back(event_at(now - hours(24 * 29)));
    for (int i = 0; i < c.previous; ++i) events.push_back(event_at(now - hours(24 * 31)));
    // Outside both windows: 60 days and more before now.
    events.push_back(event_at(now - seconds(5'184'001)));
    const auto stats = history::compute_threat_stats(events, now);
    EXPECT_EQ(stats.threats_this_month, static_cast<std::uint64_t>(c.month));
    EXPECT_EQ(stats.trend.direction, c.direction);
    EXPECT_FLOAT_EQ(stats.trend.percentage_change, c.change);
    EXPECT_EQ(stats.trend.comparison_period, "vs. previous 30 days");
  }
}

// The week and the month have a lower bound only, so an event two days ahead is in both. Today's
// count needs the same date, and 3 May isn't 1 May.
TEST(ThreatStats, FutureEventsCountInEveryWindowAndEmptyHistoriesInNone) {
  const auto now = history_noon();
  const auto stats = history::compute_threat_stats({event_at(now + hours(48))}, now);
  EXPECT_EQ(stats.threats_this_week, 1u);
  EXPECT_EQ(stats.threats_this_month, 1u);
  EXPECT_EQ(stats.threats_today, 0u);
  const auto empty = history::compute_threat_stats({}, now);
  EXPECT_TRUE(empty.by_type.empty());
  // The days and hours keep their full length without any events, so a reader can index them
  // without checking first.
  EXPECT_EQ(empty.daily_counts.size(), 14u);
  EXPECT_EQ(empty.hourly_distribution.size(), 24u);
}

TEST_F(HistoryCommands, TheSamplesCountAsNoThreat) {
  // The failing exit code puts the samples in the history, and the first statistics call below is
  // what sets off the import.
  wevtutil_answers("", 5);
  const Json samples_only = success("get_threat_stats");
  for (const char* count : {"total_threats", "threats_today", "threats_this_week",
                            "threats_this_month", "resolved_threats", "unresolved_threats"})
    EXPECT_EQ(samples_only[count], 0) << count;
  EXPECT_EQ(samples_only["by_severity"],
            Json::parse(R"({"low":0,"medium":0,"high":0,"critical":0})"));
  EXPECT_EQ(samples_only["by_type"], Json::array());
  EXPECT_EQ(samples_only["daily_counts"].back(),
            Json::parse(R"({"date":"2024-05-01","count":0,"blocked":0,"resolved":0})"));

  for (const char* type : {"malware", "phishing", "blocked_connection"})
    success(
        "add_threat_event",
        {{"threatType", type}, {"severity", "high"}, {"source", "test"}, {"description", "read"}});
  const Json history = success("get_threat_history");
  ASSERT_EQ(history.size(), 6u);
  EXPECT_EQ(history[0]["sample"], false);
  // Added events go in front, so the last of the six is still a sample.
  EXPECT_EQ(history[5]["sample"], true);
  const Json stats = success("get_threat_stats");
  EXPECT_EQ(stats["total_threats"], 3);
  EXPECT_EQ(stats["threats_today"], 3);
  EXPECT_EQ(stats["threats_this_week"], 3);
  EXPECT_EQ(stats["threats_this_month"], 3);
  EXPECT_EQ(stats["resolved_threats"], 0);
  EXPECT_EQ(stats["unresolved_threats"], 3);
  EXPECT_EQ(stats["by_severity"], Json::parse(R"({"low":0,"medium":0,"high":3,"critical":0})"));
  std::vector<std::string> types;
  for (const Json& entry : stats["by_type"]) {
    types.push_back(entry["threat_type"].get<std::string>());
    EXPECT_EQ(entry["count"], 1);
    // The text is compared because it shows the float's own digits. One third is rounded to a
    // float first and then multiplied by 100, which gives 33.333336; dividing 100 by 3 in one step
    // would give 33.333332.
    EXPECT_EQ(entry["percentage"].dump(), "33.333336");
  }
  // The three types have equal counts, so the test doesn't depend on the order among them.
  std::ranges::sort(types);
  // The statistics name types in this form, while the history's records write "blocked_connection"
  // for the same type.
  EXPECT_EQ(types, (std::vector<std::string>{"BlockedConnection", "Malware", "Phishing"}));
  EXPECT_EQ(stats["trend"], Json::parse(R"({"direction":"stable","percentage_change":0.0,)"
                                        R"("comparison_period":"vs. previous 30 days"})"));
  EXPECT_EQ(stats["daily_counts"].back(),
            Json::parse(R"({"date":"2024-05-01","count":3,"blocked":1,"resolved":0})"));
  // The added events carry the clock's noon, so all three are in hour 12, and hour 11 stays empty
  // although a sample lies at 11:30.
  EXPECT_EQ(stats["hourly_distribution"][12], Json::parse(R"({"hour":12,"count":3})"));
  EXPECT_EQ(stats["hourly_distribution"][11], Json::parse(R"({"hour":11,"count":0})"));
}

}  // namespace
}  // namespace hx::test
