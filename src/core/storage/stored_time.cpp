/*
 * Tries the RFC 3339 parser first and asks the clock only when that fails.
 */
#include "core/storage/stored_time.h"

#include "platform/time_text.h"

namespace hx::core {

platform::SystemTime parse_timestamp_or_now(std::string_view stored) {
  auto parsed = platform::parse_rfc3339(stored);
  return parsed ? *parsed : platform::clock().now();
}

}  // namespace hx::core
