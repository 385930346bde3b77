// Time texts: the RFC 3339 reader and the reader of stored times. What the reader accepts, both
// writers write and the reader reads back to the same instant.

#include "platform/time_text.h"
#include "core/storage/stored_time.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  const auto text = fuzz::as_text(data, size);
  (void)core::parse_timestamp_or_now(text);
  auto parsed = platform::parse_rfc3339(text);
  if (!parsed) return 0;
  fuzz::require(platform::parse_rfc3339(platform::to_rfc3339_z(*parsed)) == *parsed,
                "the Z form reads back to the same instant");
  fuzz::require(platform::parse_rfc3339(platform::to_rfc3339_offset(*parsed)) == *parsed,
                "the offset form reads back to the same instant");
  (void)platform::to_plain_utc(*parsed);
  return 0;
}
