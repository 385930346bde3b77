/*
 * Parses with the parse_rfc3339 of hx::core and reads the clock only on failure.
 */
#include "core/stored_time.h"

#include "core/time_text.h"

namespace hx::core {

platform::SystemTime parse_timestamp_or_now(std::string_view stored) {
  auto parsed = parse_rfc3339(stored);
  return parsed ? *parsed : platform::clock().now();
}

}  // namespace hx::core
