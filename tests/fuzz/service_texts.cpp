// What the service reads from outside: `sc query` output and the stored "service_config" text.
// Neither may fail on any input; a configuration that is read holds only what its fields allow.

#include "fuzz_input.h"
#include "modules/service/sc_query.h"
#include "service/service_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  const auto text = fuzz::as_text(data, size);
  const std::string state = service::service_state_from_query(text);
  fuzz::require(state == "running" || state == "stopped" || state == "paused" || state == "unknown",
                "the state is one of the four words");
  (void)service::parse_service_config(text);
  return 0;
}
