// The strict JSON reader: any bytes give a value or a failure text, and whatever it accepts the
// compact writer writes and the reader reads back equal.

#include "fuzz_input.h"
#include "ipc/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  auto parsed = ipc::parse_strict(fuzz::as_text(data, size));
  if (!parsed) {
    fuzz::require(!parsed.error().empty(), "a refusal says why");
    return 0;
  }
  const std::string compact = ipc::to_compact(*parsed);
  auto again = ipc::parse_strict(compact);
  fuzz::require(again.has_value(), "the compact form reads back");
  fuzz::require(*again == *parsed, "the compact form reads back equal");
  fuzz::require(ipc::to_compact(*again) == compact, "writing is stable");
  (void)ipc::to_pretty(*parsed);
  (void)ipc::first_duplicate_key_deep(*parsed);
  (void)ipc::describe_received(*parsed);
  return 0;
}
