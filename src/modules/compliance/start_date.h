#pragma once
// The start date of a business-associate agreement, read as "%Y-%m-%d".

#include <optional>
#include <string_view>
#include <variant>

#include "platform/clock.h"

namespace hx::compliance {

struct StartDateUnreadable {};  // not a date of that form: the agreement starts now
struct StartDateOutOfRange {};  // a date whose day or expiry the time type cannot hold

// Midnight UTC of the day written, when that day and the day 365 days on can be held.
std::variant<platform::SystemTime, StartDateUnreadable, StartDateOutOfRange> read_start_date(
    std::string_view text);

}  // namespace hx::compliance
