// The management server's heartbeat reply: any bytes are read or refused with a reason, and a
// reply that is read is written back (times in "Z") and read again to the same record.

#include "fuzz_input.h"
#include "ipc/encode.h"
#include "modules/management/msp_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  auto reply = management::read_heartbeat_response(fuzz::as_text(data, size));
  if (!reply) {
    fuzz::require(!reply.error().empty(), "a refusal says why");
    return 0;
  }
  const std::string written = ipc::to_compact(ipc::encode(*reply));
  auto again = management::read_heartbeat_response(written);
  fuzz::require(again.has_value(), "the written reply reads back");
  fuzz::require(again->server_time == reply->server_time, "the server time reads back equal");
  fuzz::require(again->commands.size() == reply->commands.size(), "every command reads back");
  fuzz::require(ipc::to_compact(ipc::encode(*again)) == written, "writing is stable");
  return 0;
}
