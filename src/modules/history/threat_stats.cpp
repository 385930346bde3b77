/*
 * Boils a list of threat events down to one summary. compute_threat_stats first drops the samples,
 * then one pass fills the window, severity and resolved counters, and the helpers derive type
 * shares, daily series, hour profile and trend from that same filtered list. Every window is
 * measured from the one `now` passed in, so the figures fit together. get_threat_stats runs this
 * on the shared history and keeps only the result.
 */
#include "modules/history/threat_stats.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <map>

#include "modules/history/threat_history.h"

namespace hx::history {
namespace {

using core::ThreatSeverity;
using std::chrono::seconds;

using Day = std::chrono::sys_days;

// Floor rounds towards the past, so a time before 1970 also lands on the day it belongs to.
Day utc_day(platform::SystemTime t) {
  return std::chrono::floor<std::chrono::days>(t);
}

std::string date_text(Day day) {
  const std::chrono::year_month_day date(day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

// The distance from the floored day is at least 0 and below 24 hours, so the result is 0 to 23
// (13:59:59 gives 13). hourly_counts uses it as an index without a check.
std::uint8_t utc_hour(platform::SystemTime t) {
  const auto since_midnight = t - utc_day(t);
  return static_cast<std::uint8_t>(std::chrono::floor<std::chrono::hours>(since_midnight).count());
}

void count_severity(SeverityCounts& counts, ThreatSeverity severity) {
  // There is no default branch: a new severity needs its own case here, or its events go missing
  // from the severity counts.
  switch (severity) {
    case ThreatSeverity::Low:
      ++counts.low;
      break;
    case ThreatSeverity::Medium:
      ++counts.medium;
      break;
    case ThreatSeverity::High:
      ++counts.high;
      break;
    case ThreatSeverity::Critical:
      ++counts.critical;
      break;
  }
}

// The map sorts the entries by display name and merges types that share one. Its keys are views,
// so the names must outlive this function's loops. One event of four gives 25.0; with no events
// the map is empty and the division by zero is never reached.
std::vector<TypeCount> type_counts(const std::vector<ThreatEvent>& events) {
  std::map<std::string_view, std::uint64_t> counts;
  for (const auto& event : events) ++counts[display_name(event.threat_type)];
  const auto total = static_cast<float>(events.size());
  std::vector<TypeCount> entries;
  entries.reserve(counts.size());
  for (const auto& [name, count] : counts)
    entries.push_back({std::string(name), count, static_cast<float>(count) / total * 100.0f});
  return entries;
}

std::vector<DailyCount> daily_counts(const std::vector<ThreatEvent>& events,
                                     platform::SystemTime now) {
  constexpr int kDays = 14;
  std::vector<DailyCount> series;
  // Counts down from 13 to 0, so the series runs from the oldest day to today. A UTC day here is
  // exactly 86,400 seconds, so no date is skipped or repeated, and a day without events still gets
  // its entry.
  for (int back = kDays - 1; back >= 0; --back) {
    const Day day = utc_day(now - seconds(86'400) * back);
    DailyCount entry{date_text(day)};
    for (const auto& event : events) {
      if (utc_day(event.timestamp) != day) continue;
      ++entry.count;
      if (event.threat_type == ThreatType::BlockedConnection) ++entry.blocked;
      if (event.resolved) ++entry.resolved;
    }
    series.push_back(std::move(entry));
  }
  return series;
}

// Covers every event it is given, however old, unlike the 14 days of the daily series.
std::vector<HourlyCount> hourly_counts(const std::vector<ThreatEvent>& events) {
  std::vector<HourlyCount> hours(24);
  for (std::uint8_t hour = 0; hour < 24; ++hour) hours[hour].hour = hour;
  for (const auto& event : events) ++hours[utc_hour(event.timestamp)].count;
  return hours;
}

ThreatTrend trend(std::uint64_t month, std::uint64_t previous) {
  ThreatTrend result{"stable", 0.0f, "vs. previous 30 days"};
  // With nothing in the previous window there is no base to divide by, so the trend stays "stable"
  // at 0 even if this month has events.
  if (previous == 0) return result;
  const float change = (static_cast<float>(month) - static_cast<float>(previous)) /
                       static_cast<float>(previous) * 100.0f;
  // Changes within 5 percent either way stay "stable" but are still reported: 103 after 100 gives
  // 3.0 and "stable", 12 after 10 gives 20.0 and "up".
  if (change > 5.0f) result.direction = "up";
  if (change < -5.0f) result.direction = "down";
  result.percentage_change = change;
  return result;
}

}  // namespace

ThreatStats compute_threat_stats(const std::vector<ThreatEvent>& history,
                                 platform::SystemTime now) {
  std::vector<ThreatEvent> events;
  std::ranges::copy_if(history, std::back_inserter(events),
                       [](const ThreatEvent& event) { return !event.sample; });
  // These windows of 7, 30 and 60 days roll with `now`, while "today" is a calendar day: at 01:00
  // UTC an event from 23:00 the evening before counts for the week but not for today.
  const auto week_start = now - seconds(604'800);
  const auto month_start = now - seconds(2'592'000);
  const auto previous_start = now - seconds(5'184'000);
  const Day today = utc_day(now);
  ThreatStats stats;
  std::uint64_t previous = 0;
  stats.total_threats = events.size();
  for (const auto& event : events) {
    if (utc_day(event.timestamp) == today) ++stats.threats_today;
    if (event.timestamp >= week_start) ++stats.threats_this_week;
    if (event.timestamp >= month_start) ++stats.threats_this_month;
    // An event exactly 30 days old belongs to the current month only, so the two windows the trend
    // compares never share an event.
    if (event.timestamp >= previous_start && event.timestamp < month_start) ++previous;
    if (event.resolved) ++stats.resolved_threats;
    count_severity(stats.by_severity, event.severity);
    // A single emulated event marks the whole summary as emulated.
    stats.emulated = stats.emulated || event.emulated;
  }
  stats.unresolved_threats = stats.total_threats - stats.resolved_threats;
  stats.by_type = type_counts(events);
  stats.daily_counts = daily_counts(events, now);
  stats.hourly_distribution = hourly_counts(events);
  stats.trend = trend(stats.threats_this_month, previous);
  return stats;
}

ThreatStats get_threat_stats() {
  ThreatStats stats;
  // The clock is read inside the callback, so after a first import has finished and not before it.
  read_threat_history([&](const std::vector<ThreatEvent>& events) {
    stats = compute_threat_stats(events, platform::clock().now());
  });
  return stats;
}

}  // namespace hx::history
