#include "modules/management/msp_http.h"

#include "platform/replaceable.h"

namespace hx::management {
namespace {

// Never destroyed: a heartbeat may still be under way while the process exits.
platform::detail::Replaceable<MspHttpClient>& installed() {
  static auto* slot = new platform::detail::Replaceable<MspHttpClient>(make_http_client());
  return *slot;
}

}  // namespace

MspHttpClient& msp_http_client() {
  return installed().get();
}

void set_msp_http_client(std::shared_ptr<MspHttpClient> replacement) {
  installed().set(std::move(replacement));
}

}  // namespace hx::management
