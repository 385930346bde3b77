/*
 * Turns date text into a time point or one of two failures. The parts are taken off the front of
 * the view from left to right, checked against the calendar, turned into a day count from 1970 and
 * only then scaled to nanoseconds. The range check must precede that scaling, as the
 * multiplication could overflow a signed integer.
 */
#include "modules/compliance/start_date.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <limits>

namespace hx::compliance {
namespace {

using Result = std::variant<platform::SystemTime, StartDateUnreadable, StartDateOutOfRange>;

// Reads digits (at most `max_digits`, at least one) from the front of `text`.
std::optional<std::int64_t> take_number(std::string_view& text, std::size_t max_digits) {
  // Digits beyond the limit stay in `text`, so the caller's next check fails: "2024-123-01" leaves
  // "3-01" where a dash is due.
  std::size_t n = 0;
  while (n < text.size() && n < max_digits && text[n] >= '0' && text[n] <= '9') ++n;
  if (n == 0) return std::nullopt;
  std::int64_t value = 0;
  if (std::from_chars(text.data(), text.data() + n, value).ec != std::errc{}) return std::nullopt;
  text.remove_prefix(n);
  return value;
}

// Leaves `text` untouched when `c` is not in front, which lets it serve for the optional sign as
// well as the required dashes.
bool take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date, for any year an int64 holds.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // Years run from March here, so a leap day comes last; January and February count towards the
  // year before.
  y -= m <= 2;
  // Rounds down for negative years too: year -1 falls in era -1 with `yoe` 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Day of the March-based year, from 0: 1 March gives 0 and 1 January gives 306.
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, era 4 and `doe` 135080 give 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

bool is_leap(std::int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `m` must be 1 to 12, as it indexes the table.
int days_in_month(std::int64_t y, std::int64_t m) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

}  // namespace

Result read_start_date(std::string_view text) {
  const bool negative = take(text, '-');
  if (!negative) (void)take(text, '+');
  // Enough digits for any year whose days an int64 counts; every such year is out of range.
  constexpr std::size_t kYearDigits = 12;
  auto year = take_number(text, kYearDigits);
  if (!year || !take(text, '-')) return StartDateUnreadable{};
  auto month = take_number(text, 2);
  if (!month || !take(text, '-')) return StartDateUnreadable{};
  auto day = take_number(text, 2);
  if (!day || !text.empty()) return StartDateUnreadable{};
  const std::int64_t y = negative ? -*year : *year;
  // The month is tested first because days_in_month relies on it. 2024-02-29 passes; 2023-02-29 is
  // unreadable.
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(y, *month))
    return StartDateUnreadable{};

  using std::chrono::nanoseconds;
  constexpr std::int64_t kNanosPerDay = 86'400'000'000'000;
  constexpr std::int64_t kExpiryDays = 365;
  const std::int64_t days = days_from_civil(y, *month, *day);
  // The division gives 106751 whole days, so the last start accepted is day 106386, 2261-04-11,
  // whose expiry is day 106751.
  constexpr std::int64_t kMaxDays = std::numeric_limits<std::int64_t>::max() / kNanosPerDay;
  constexpr std::int64_t kMinDays = std::numeric_limits<std::int64_t>::min() / kNanosPerDay;
  if (days < kMinDays || days + kExpiryDays > kMaxDays) return StartDateOutOfRange{};
  return platform::SystemTime(nanoseconds(days * kNanosPerDay));
}

}  // namespace hx::compliance
