// The stored management-server configuration and the server-URL rule: any text is read or
// refused with a reason; what is read is stored without its key and reads back the same; a URL
// accepted for plain http names this computer.

#include "modules/management/msp_config.h"
#include "fuzz_input.h"
#include "modules/management/msp_url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  const std::string_view text = fuzz::as_text(data, size);
  if (text.starts_with("http://") || text.starts_with("https://")) {
    auto allowed = management::check_server_url(text);
    if (allowed && text.starts_with("http://"))
      fuzz::require(management::names_loopback_host(text), "plain http only to this computer");
    if (!allowed) fuzz::require(text.starts_with("http://"), "https goes anywhere");
  }
  auto config = management::read_stored_config(text);
  if (!config) {
    fuzz::require(!config.error().empty(), "a refusal says why");
    return 0;
  }
  auto again = management::read_stored_config(management::stored_form(*config));
  fuzz::require(again.has_value(), "the stored form reads back");
  fuzz::require(again->api_key.empty(), "the stored form holds no key");
  fuzz::require(again->server_url == config->server_url, "the URL reads back");
  fuzz::require(again->heartbeat_interval_secs == config->heartbeat_interval_secs,
                "the interval reads back");
  fuzz::require(again->enabled == config->enabled, "the switch reads back");
  return 0;
}
