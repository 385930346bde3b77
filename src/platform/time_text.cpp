/*
 * Writes instants as UTC text and reads RFC 3339 text back into instants. The writers share
 * split(), which breaks the nanosecond count into a date, a second of the day and a nanosecond.
 * Reading goes left to right through small helpers that take what they recognise off the front of
 * one shared view, and the first fault ends the parse, so the order of the checks decides which
 * description the caller gets. The offset is folded into the instant and not kept, so a time read
 * with +02:00 is written back in UTC.
 */
#include "platform/time_text.h"

#include <chrono>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

namespace hx::platform {
namespace {

using namespace std::chrono;

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kSecondsPerDay = 86'400;

// Always UTC; second_of_day stays in 0 to 86,399 and nanosecond in 0 to 999,999,999, for times
// before 1970 too.
struct Fields {
  year_month_day date;
  std::int64_t second_of_day;
  std::int64_t nanosecond;
};

// Integer arithmetic rather than floor<days>: converting the floored day back to nanoseconds
// overflows for times near SystemTime's lower limit.
Fields split(SystemTime t) {
  std::int64_t seconds = t.time_since_epoch().count() / kNanosPerSecond;
  std::int64_t nanos = t.time_since_epoch().count() % kNanosPerSecond;
  // Division truncates toward zero, so a time before 1970 can leave a negative remainder and has
  // to borrow one from the larger unit. One nanosecond before 1970 becomes second -1 with
  // 999,999,999 ns, then day -1 with second 86,399.
  if (nanos < 0) {
    nanos += kNanosPerSecond;
    --seconds;
  }
  std::int64_t day = seconds / kSecondsPerDay;
  std::int64_t second_of_day = seconds % kSecondsPerDay;
  if (second_of_day < 0) {
    second_of_day += kSecondsPerDay;
    --day;
  }
  return {year_month_day(sys_days(days(day))), second_of_day, nanos};
}

std::string write(SystemTime t, std::string_view zone) {
  const Fields f = split(t);
  std::string fraction;
  // The coarsest unit that divides evenly sets the number of digits, padded with zeros: 5,000,000
  // ns gives .005 and 120,500,000 ns gives .120500.
  if (f.nanosecond == 0) {
  } else if (f.nanosecond % 1'000'000 == 0) {
    fraction = fmt::format(".{:03}", f.nanosecond / 1'000'000);
  } else if (f.nanosecond % 1'000 == 0) {
    fraction = fmt::format(".{:06}", f.nanosecond / 1'000);
  } else {
    fraction = fmt::format(".{:09}", f.nanosecond);
  }
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}", static_cast<int>(f.date.year()),
                     static_cast<unsigned>(f.date.month()), static_cast<unsigned>(f.date.day()),
                     f.second_of_day / 3600, f.second_of_day / 60 % 60, f.second_of_day % 60,
                     fraction, zone);
}

// The reader checks in the same order as Rust's chrono RFC 3339 parser and reports its fault texts,
// so a malformed time is refused with the description users and scripts already know.
enum class Fault { TooShort, Invalid, OutOfRange, TooLong };

std::string describe(Fault fault) {
  switch (fault) {
    case Fault::TooShort:
      return "premature end of input";
    case Fault::Invalid:
      return "input contains invalid characters";
    case Fault::OutOfRange:
      return "input is out of range";
    case Fault::TooLong:
      return "trailing input";
  }
  return "input contains invalid characters";
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Between `min` and `max` digits; fewer bytes than `min` left is a premature end even if they are
// not digits.
[[nodiscard]] std::expected<std::int64_t, Fault> number(std::string_view& s, std::size_t min,
                                                        std::size_t max) {
  // The view moves on only on success; callers ask for at most 9 digits, so `value` cannot
  // overflow.
  if (s.size() < min) return std::unexpected(Fault::TooShort);
  std::int64_t value = 0;
  std::size_t i = 0;
  for (; i < max && i < s.size(); ++i) {
    if (!is_digit(s[i])) {
      if (i < min) return std::unexpected(Fault::Invalid);
      break;
    }
    value = value * 10 + (s[i] - '0');
  }
  s.remove_prefix(i);
  return value;
}

// Two digits, checked against the field's range as soon as they are read.
[[nodiscard]] std::expected<std::int64_t, Fault> number_in(std::string_view& s, std::int64_t low,
                                                           std::int64_t high) {
  auto value = number(s, 2, 2);
  // Checked before anything later is read, so month 13 is out of range even if junk follows.
  if (value && (*value < low || *value > high)) return std::unexpected(Fault::OutOfRange);
  return value;
}

[[nodiscard]] std::expected<void, Fault> expect(std::string_view& s, char c) {
  if (s.empty()) return std::unexpected(Fault::TooShort);
  if (s.front() != c) return std::unexpected(Fault::Invalid);
  s.remove_prefix(1);
  return {};
}

// Digits past the ninth are read and dropped.
[[nodiscard]] std::expected<std::int64_t, Fault> nanosecond(std::string_view& s) {
  const std::size_t before = s.size();
  auto value = number(s, 1, 9);
  if (!value) return value;
  // Scales by the digits read: .12 has two, so seven multiplications turn 12 into 120,000,000.
  for (std::size_t digits = before - s.size(); digits < 9; ++digits) *value *= 10;
  while (!s.empty() && is_digit(s.front())) s.remove_prefix(1);
  return value;
}

[[nodiscard]] std::expected<std::int64_t, Fault> offset_seconds(std::string_view& s) {
  if (!s.empty() && (s.front() == 'Z' || s.front() == 'z')) {
    s.remove_prefix(1);
    return 0;
  }
  // Longer than one byte in UTF-8, so it is matched as a prefix and removed by its size.
  constexpr std::string_view kMinusSign = "\u2212";
  bool negative = false;
  if (s.empty()) return std::unexpected(Fault::TooShort);
  if (s.front() == '+') {
    s.remove_prefix(1);
  } else if (s.front() == '-') {
    negative = true;
    s.remove_prefix(1);
  } else if (s.starts_with(kMinusSign)) {
    negative = true;
    s.remove_prefix(kMinusSign.size());
  } else {
    return std::unexpected(Fault::Invalid);
  }

  if (s.size() < 2) return std::unexpected(Fault::TooShort);
  if (!is_digit(s[0]) || !is_digit(s[1])) return std::unexpected(Fault::Invalid);
  // Up to 99 passes here; parse() bounds the whole offset, so +24:00, 86,400 seconds, is refused
  // there as out of range.
  const std::int64_t hours = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  if (auto colon = expect(s, ':'); !colon) return std::unexpected(colon.error());

  if (s.size() < 2) return std::unexpected(Fault::TooShort);
  // Two digits from 60 to 99 are a well-formed number outside the range, whereas 7x is no number.
  // This test has to come before the next, which refuses any first digit above 5 as invalid.
  if (s[0] >= '6' && s[0] <= '9' && is_digit(s[1])) return std::unexpected(Fault::OutOfRange);
  if (s[0] < '0' || s[0] > '5' || !is_digit(s[1])) return std::unexpected(Fault::Invalid);
  const std::int64_t minutes = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);

  const std::int64_t total = hours * 3600 + minutes * 60;
  // Seconds east of UTC, which parse() subtracts: 12:00:00-05:30 has -19,800 here and becomes
  // 17:30:00 UTC.
  return negative ? -total : total;
}

[[nodiscard]] std::expected<SystemTime, Fault> parse(std::string_view s) {
  const auto year = number(s, 4, 4);
  if (!year) return std::unexpected(year.error());
  if (auto dash = expect(s, '-'); !dash) return std::unexpected(dash.error());
  const auto month = number_in(s, 1, 12);
  if (!month) return std::unexpected(month.error());
  if (auto dash = expect(s, '-'); !dash) return std::unexpected(dash.error());
  const auto day = number_in(s, 1, 31);
  if (!day) return std::unexpected(day.error());

  if (s.empty()) return std::unexpected(Fault::TooShort);
  if (s.front() != 'T' && s.front() != 't' && s.front() != ' ') {
    return std::unexpected(Fault::Invalid);
  }
  s.remove_prefix(1);

  const auto hour = number_in(s, 0, 23);
  if (!hour) return std::unexpected(hour.error());
  if (auto colon = expect(s, ':'); !colon) return std::unexpected(colon.error());
  const auto minute = number_in(s, 0, 59);
  if (!minute) return std::unexpected(minute.error());
  if (auto colon = expect(s, ':'); !colon) return std::unexpected(colon.error());
  const auto second = number_in(s, 0, 60);  // 60: a leap second
  if (!second) return std::unexpected(second.error());
  std::int64_t nanos = 0;
  if (s.starts_with('.')) {
    s.remove_prefix(1);
    const auto fraction = nanosecond(s);
    if (!fraction) return std::unexpected(fraction.error());
    nanos = *fraction;
  }

  const auto offset = offset_seconds(s);
  if (!offset) return std::unexpected(offset.error());
  constexpr std::int64_t kMaxOffset = (23 * 60 + 59) * 60;
  if (*offset < -kMaxOffset || *offset > kMaxOffset) return std::unexpected(Fault::OutOfRange);
  // Comes before the calendar check below, so 30 February followed by extra text is reported as
  // trailing input.
  if (!s.empty()) return std::unexpected(Fault::TooLong);

  const year_month_day date{std::chrono::year(static_cast<int>(*year)),
                            std::chrono::month(static_cast<unsigned>(*month)),
                            std::chrono::day(static_cast<unsigned>(*day))};
  // number_in() let day 31 through for every month; this refuses days the month lacks, such as 29
  // February outside a leap year.
  if (!date.ok()) return std::unexpected(Fault::OutOfRange);

  // A leap second has no instant of its own here; it runs on into the next minute, as chrono's
  // nanosecond timestamp of one does.
  const std::int64_t seconds = sys_days(date).time_since_epoch().count() * kSecondsPerDay +
                               *hour * 3600 + *minute * 60 + *second - *offset;
  // Every year 0000-9999 is valid text, but SystemTime only reaches 1677-2262.
  std::int64_t total = 0;
  // Signed overflow is undefined in C++, so the builtins report it instead. The end of year 9999
  // is about 253 billion seconds after 1970, and that times a billion does not fit 64 bits.
  if (__builtin_mul_overflow(seconds, kNanosPerSecond, &total) ||
      __builtin_add_overflow(total, nanos, &total)) {
    return std::unexpected(Fault::OutOfRange);
  }
  return SystemTime(nanoseconds(total));
}

}  // namespace

std::string to_rfc3339_z(SystemTime t) {
  return write(t, "Z");
}

std::string to_rfc3339_offset(SystemTime t) {
  return write(t, "+00:00");
}

std::expected<SystemTime, std::string> parse_rfc3339(std::string_view text) {
  auto parsed = parse(text);
  if (!parsed) return std::unexpected(describe(parsed.error()));
  return *parsed;
}

std::string to_plain_utc(SystemTime t) {
  // The fraction is dropped, never rounded up. The text has no offset, so parse_rfc3339() refuses
  // it as a premature end.
  const Fields f = split(t);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(f.date.year()),
                     static_cast<unsigned>(f.date.month()), static_cast<unsigned>(f.date.day()),
                     f.second_of_day / 3600, f.second_of_day / 60 % 60, f.second_of_day % 60);
}

}  // namespace hx::platform
