#pragma once
// RFC 3339 texts: "Z" in replies, "+00:00" in what the program stores, and the reader of both;
// plain UTC and local times.

#include <expected>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace hx::platform {

// "2026-12-17T10:11:12Z", "2026-12-17T10:11:12.120Z": the fraction has 3, 6 or 9 digits,
// the fewest that hold it exactly, and is left out when it is zero.
std::string to_rfc3339_z(SystemTime t);

// As to_rfc3339_z, but ending in "+00:00": the form of times stored as database text.
std::string to_rfc3339_offset(SystemTime t);

// Reads an RFC 3339 date and time with its offset ("Z", "z", "+hh:mm", "-hh:mm"; "T", "t" or a
// blank between date and time; any number of fraction digits). On failure, the parser's
// description of the fault ("premature end of input", "input contains invalid characters",
// "input is out of range", "trailing input").
[[nodiscard]] std::expected<SystemTime, std::string> parse_rfc3339(std::string_view text);

// The current UTC time written "%Y-%m-%d %H:%M:%S" (the monitor's events and status).
std::string to_plain_utc(SystemTime t);

// The instant in the local time zone (TZ honoured, read afresh) written by `pattern` with
// strftime's conversions %Y %m %d %H %M %S, %I (the 12-hour clock, 01-12), %p (AM or PM),
// %A and %B (English weekday and month names whatever the locale), %e (day of the month padded
// with a blank) and %%; every other character is copied.
std::string to_local_text(SystemTime t, std::string_view pattern);

}  // namespace hx::platform
