#pragma once

#include <string_view>

#include "platform/clock.h"

namespace hx::core {

// A time read back from the database. Text that is not RFC 3339 with an offset (SQLite's own
// CURRENT_TIMESTAMP form among it) reads as the current time; it never fails.
platform::SystemTime parse_timestamp_or_now(std::string_view stored);

}  // namespace hx::core
