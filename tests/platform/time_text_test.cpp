/*
 * Checks the conversions between SystemTime and text in both directions: UTC writers with and
 * without a fraction, a local writer that takes a pattern, and an RFC 3339 parser that returns a
 * time or an error text. The tests run tables of inputs against literal text. Parsed times are
 * compared after being written back with to_rfc3339_z, so the reading tests lean on that writer,
 * which has its own table. A round trip then compares the time values themselves. Local output
 * depends on the TZ variable, which is set anew for each case.
 */
#include "platform/time_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/temp_app_data.h"

namespace hx::platform {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// The date stands for midnight UTC and the time of day is added to it. SystemTime must count
// nanoseconds for this to compile, since a coarser clock would not convert without a cast.
SystemTime at(year_month_day date, nanoseconds time_of_day) {
  return SystemTime(sys_days(date)) + time_of_day;
}

const nanoseconds kTenElevenTwelve = 10h + 11min + 12s;

struct WriterCase {
  SystemTime time;
  const char* z;
  const char* offset;
};

TEST(TimeText, WritesFewestFractionDigitsThatHoldTheTime) {
  // The fraction has 0, 3, 6 or 9 digits, the fewest that lose nothing. 500,000 ns is 500 whole
  // microseconds and needs six, .000500; 1,000,100 ns is not a whole number of microseconds and
  // needs nine, .001000100. Times before 1970 are split by rounding down, so 1 ms before the epoch
  // is 23:59:59.999 of the day before.
  const WriterCase cases[] = {
      {at(2026y / 12 / 17, kTenElevenTwelve), "2026-12-17T10:11:12Z", "2026-12-17T10:11:12+00:00"},
      {at(2026y / 12 / 17, kTenElevenTwelve + 120ms), "2026-12-17T10:11:12.120Z",
       "2026-12-17T10:11:12.120+00:00"},
      {at(2026y / 12 / 17, kTenElevenTwelve + 1us), "2026-12-17T10:11:12.000001Z",
       "2026-12-17T10:11:12.000001+00:00"},
      {at(2026y / 12 / 17, kTenElevenTwelve + 1ns), "2026-12-17T10:11:12.000000001Z",
       "2026-12-17T10:11:12.000000001+00:00"},
      {at(2026y / 12 / 17, kTenElevenTwelve + 500000ns), "2026-12-17T10:11:12.000500Z",
       "2026-12-17T10:11:12.000500+00:00"},
      {at(2026y / 12 / 17, kTenElevenTwelve + 1000100ns), "2026-12-17T10:11:12.001000100Z",
       "2026-12-17T10:11:12.001000100+00:00"},
      {at(2026y / 12 / 17, kTenElevenTwelve + 999999us), "2026-12-17T10:11:12.999999Z",
       "2026-12-17T10:11:12.999999+00:00"},
      {at(2026y / 12 / 17, kTenElevenTwelve + 123456789ns), "2026-12-17T10:11:12.123456789Z",
       "2026-12-17T10:11:12.123456789+00:00"},
      {SystemTime{}, "1970-01-01T00:00:00Z", "1970-01-01T00:00:00+00:00"},
      {SystemTime{} - 1ms, "1969-12-31T23:59:59.999Z", "1969-12-31T23:59:59.999+00:00"},
      {at(2024y / 2 / 29, 23h + 59min + 59s), "2024-02-29T23:59:59Z", "2024-02-29T23:59:59+00:00"},
      {at(2000y / 1 / 1, 0ns), "2000-01-01T00:00:00Z", "2000-01-01T00:00:00+00:00"},
  };
  for (const WriterCase& c : cases) {
    EXPECT_EQ(to_rfc3339_z(c.time), c.z);
    EXPECT_EQ(to_rfc3339_offset(c.time), c.offset);
  }
}

TEST(TimeText, PlainUtcDropsTheFraction) {
  EXPECT_EQ(to_plain_utc(at(2026y / 12 / 17, kTenElevenTwelve + 999ms)), "2026-12-17 10:11:12");
  // Dropping the fraction also means rounding down. Cutting toward zero would turn this time into
  // 1970-01-01 00:00:00, a second too late.
  EXPECT_EQ(to_plain_utc(SystemTime{} - 1ns), "1969-12-31 23:59:59");
  EXPECT_EQ(to_plain_utc(at(2024y / 2 / 29, 0ns)), "2024-02-29 00:00:00");
}

struct ReadCase {
  const char* text;
  const char* utc;  // as to_rfc3339_z writes the parsed time
};

TEST(TimeText, LocalTimesFollowTzAndNameDaysAndMonthsInEnglish) {
  // This is five minutes past midnight UTC, so the zones fall on different days: Kathmandu at
  // +05:45 reads 05:50 on Sunday, while New York at -04:00 in summer reads 20:05 on Saturday. In
  // December New York is at -05:00, which turns noon into 07:00.
  const SystemTime early = at(2026y / June / 7d, 5min + 9s + 700ms);
  const SystemTime noon = at(2026y / December / 17d, 12h);
  // %e pads a one-digit day with a space, hence the two spaces in "June  7". An unknown code such
  // as %q, and a lone % at the end, are expected to come through unchanged.
  const char* const kBriefing = "%I:%M %p on %A, %B %e, %Y";
  const struct {
    const char* zone;
    SystemTime time;
    const char* pattern;
    const char* text;
  } cases[] = {
      {"UTC", early, kBriefing, "12:05 AM on Sunday, June  7, 2026"},
      {"Asia/Kathmandu", early, kBriefing, "05:50 AM on Sunday, June  7, 2026"},
      {"America/New_York", early, kBriefing, "08:05 PM on Saturday, June  6, 2026"},
      {"America/New_York", early, "%Y-%m-%d %H:%M:%S", "2026-06-06 20:05:09"},
      {"America/New_York", noon, "HB-%H%M%S", "HB-070000"},
      {"UTC", noon, "%I %p %e %d %B %A", "12 PM 17 17 December Thursday"},
      {"UTC", noon, "100%% %q %", "100% %q %"},
  };
  for (const auto& c : cases) {
    test::ScopedEnv env;
    env.set("TZ", c.zone);
    EXPECT_EQ(to_local_text(c.time, c.pattern), c.text) << c.zone << " " << c.pattern;
  }
}

TEST(TimeText, ReadsOffsetsSeparatorsAndFractions) {
  // The offset is subtracted to reach UTC: 10:11:12+05:30 gives 04:41:12, and 23:30-01:00 crosses
  // into the next year. The sign may also be the Unicode minus U+2212. Digits after the ninth are
  // dropped without rounding, and second 60 becomes the first second of the next minute.
  const ReadCase cases[] = {
      {"2026-12-17T10:11:12Z", "2026-12-17T10:11:12Z"},
      {"2026-12-17T10:11:12+00:00", "2026-12-17T10:11:12Z"},
      {"2026-12-17T10:11:12-00:00", "2026-12-17T10:11:12Z"},
      {"2026-12-17t10:11:12z", "2026-12-17T10:11:12Z"},
      {"2026-12-17 10:11:12Z", "2026-12-17T10:11:12Z"},
      {"2026-12-17T10:11:12+05:30", "2026-12-17T04:41:12Z"},
      {"2026-12-17T02:00:00-08:00", "2026-12-17T10:00:00Z"},
      {"2026-12-17T02:00:00\u221208:00", "2026-12-17T10:00:00Z"},
      {"2026-12-31T23:30:00-01:00", "2027-01-01T00:30:00Z"},
      {"2024-03-01T01:00:00+02:00", "2024-02-29T23:00:00Z"},
      {"2023-03-01T01:00:00+02:00", "2023-02-28T23:00:00Z"},
      {"2026-01-01T00:00:00+23:59", "2025-12-31T00:01:00Z"},
      {"2026-12-17T10:11:12.1Z", "2026-12-17T10:11:12.100Z"},
      {"2026-12-17T10:11:12.12345Z", "2026-12-17T10:11:12.123450Z"},
      {"2026-12-17T10:11:12.000000001Z", "2026-12-17T10:11:12.000000001Z"},
      {"2026-12-17T10:11:12.1234567891234Z", "2026-12-17T10:11:12.123456789Z"},
      {"2026-12-17T10:11:12.000Z", "2026-12-17T10:11:12Z"},
      {"2016-12-31T23:59:60Z", "2017-01-01T00:00:00Z"},
      {"2016-12-31T23:59:60.5Z", "2017-01-01T00:00:00.500Z"},
  };
  for (const ReadCase& c : cases) {
    const auto parsed = parse_rfc3339(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error();
    EXPECT_EQ(to_rfc3339_z(*parsed), c.utc) << c.text;
  }
}

TEST(TimeText, WrittenTimesReadBackExactly) {
  // A 64-bit count of nanoseconds around 1970 reaches from 1677 to April 2262, so the last two
  // times lie near its two ends.
  const SystemTime times[] = {
      SystemTime{},
      SystemTime{} - 1ns,
      at(2026y / 12 / 17, kTenElevenTwelve + 120ms),
      at(2026y / 12 / 17, kTenElevenTwelve + 1ns),
      at(2024y / 2 / 29, 23h + 59min + 59s + 999999999ns),
      at(1700y / 3 / 1, 0ns),
      at(2262y / 1 / 1, 0ns),
  };
  for (SystemTime t : times) {
    // The parser's result is compared with the time directly. A result that holds an error equals
    // no time, so a refused text fails here too.
    EXPECT_EQ(parse_rfc3339(to_rfc3339_z(t)), t) << to_rfc3339_z(t);
    EXPECT_EQ(parse_rfc3339(to_rfc3339_offset(t)), t) << to_rfc3339_offset(t);
  }
}

struct FaultCase {
  const char* text;
  const char* error;
};

TEST(TimeText, RefusesMalformedTextWithTheFaultFound) {
  constexpr const char* kShort = "premature end of input";
  constexpr const char* kInvalid = "input contains invalid characters";
  constexpr const char* kRange = "input is out of range";
  constexpr const char* kTrailing = "trailing input";
  // What comes first in the text decides the fault. "2026-1" ends where a digit is due and is too
  // short, while "2026-1-01..." has a wrong character there and is invalid. Second 60 is allowed
  // and 61 is out of range. The year 9999 is a real date, but too far off for the clock's range.
  const FaultCase cases[] = {
      {"", kShort},
      {"2026-01-01", kShort},
      {"2026-01-01T10:00", kShort},
      {"2026-01-01T10:00:00", kShort},
      {"2026-01-01T10:00:00.", kShort},
      {"2026-01-01T10:00:00+05", kShort},
      {"2026-01-01T10:00:00+05:3", kShort},
      {"2026-1", kShort},
      {"garbage", kInvalid},
      {"2026/01/01T00:00:00Z", kInvalid},
      {"2026-1-01T00:00:00Z", kInvalid},
      {"2026-01-01X10:00:00Z", kInvalid},
      {"2026-01-01T10:00:00.Z", kInvalid},
      {"2026-01-01T10:00:00 Z", kInvalid},
      {"2026-01-01T10:00:00+0530", kInvalid},
      {"2026-01-01T10:00:00+05:3x", kInvalid},
      {"2026-02-30T00:00:00Z", kRange},
      {"2025-02-29T00:00:00Z", kRange},
      {"2100-02-29T00:00:00Z", kRange},
      {"2026-04-31T00:00:00Z", kRange},
      {"2026-13-01T00:00:00Z", kRange},
      {"2026-00-10T00:00:00Z", kRange},
      {"2026-01-32T00:00:00Z", kRange},
      {"2026-01-01T24:00:00Z", kRange},
      {"2026-01-01T10:60:00Z", kRange},
      {"2026-01-01T10:00:61Z", kRange},
      {"2026-01-01T10:00:00+24:00", kRange},
      {"2026-01-01T10:00:00+05:60", kRange},
      {"9999-12-31T23:59:59Z", kRange},
      {"2026-01-01T10:00:00Zjunk", kTrailing},
      {"2026-01-01T10:00:00+00:00 ", kTrailing},
      // The whole text is read before the calendar is consulted.
      {"2026-02-30T00:00:00Zx", kTrailing},
  };
  for (const FaultCase& c : cases) {
    const auto parsed = parse_rfc3339(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text << " read as " << to_rfc3339_z(*parsed);
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace hx::platform
