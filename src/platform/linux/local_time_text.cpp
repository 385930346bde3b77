// Local times through the C library's time-zone rules, written without its locale: the desktop
// shell sets the user's locale, and the texts are English whatever it is.

#include <time.h>

#include <array>
#include <chrono>
#include <string>
#include <string_view>

#include "platform/time_text.h"

namespace hx::platform {
namespace {

constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

std::tm local_fields(SystemTime t) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
  const auto instant = static_cast<time_t>(seconds);
  // localtime_r need not look at TZ again once it has; tzset makes it.
  tzset();
  std::tm fields{};
  if (localtime_r(&instant, &fields) == nullptr) gmtime_r(&instant, &fields);
  return fields;
}

// A number of the time: written whole (the year) or in two places, led by a zero or a blank.
struct NumberField {
  char conversion;
  int value;
  char fill;  // '\0': written whole
};

void append_field(std::string& out, char conversion, const std::tm& f) {
  const NumberField numbers[] = {
      {'Y', f.tm_year + 1900, '\0'}, {'m', f.tm_mon + 1, '0'},
      {'d', f.tm_mday, '0'},         {'e', f.tm_mday, ' '},
      {'H', f.tm_hour, '0'},         {'M', f.tm_min, '0'},
      {'S', f.tm_sec, '0'},          {'I', f.tm_hour % 12 == 0 ? 12 : f.tm_hour % 12, '0'},
  };
  for (const NumberField& number : numbers) {
    if (number.conversion != conversion) continue;
    if (number.fill != '\0' && number.value < 10) out += number.fill;
    out += std::to_string(number.value);
    return;
  }
  if (conversion == 'p') {
    out += f.tm_hour < 12 ? "AM" : "PM";
  } else if (conversion == 'A') {
    out += kWeekdays.at(static_cast<std::size_t>(f.tm_wday));
  } else if (conversion == 'B') {
    out += kMonths.at(static_cast<std::size_t>(f.tm_mon));
  } else {
    out += '%';
    if (conversion != '%') out += conversion;
  }
}

}  // namespace

std::string to_local_text(SystemTime t, std::string_view pattern) {
  const std::tm fields = local_fields(t);
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      append_field(out, pattern[++i], fields);
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace hx::platform
