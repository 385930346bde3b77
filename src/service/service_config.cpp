/*
 * Loads the service's settings and falls back to a default-constructed ServiceConfig wherever
 * reading or parsing fails, so callers have no error to handle.
 */
#include "service/service_config.h"

#include "core/storage/settings_store.h"
#include "ipc/document.h"

namespace hx::service {

ServiceConfig parse_service_config(std::string_view text) {
  auto config = ipc::read_document<ServiceConfig>(text);
  return config ? *config : ServiceConfig{};
}

ServiceConfig load_service_config() {
  auto stored = core::get_setting("service_config");
  // The first test catches a failed read, the second a setting that is absent.
  if (!stored || !*stored) return ServiceConfig{};
  return parse_service_config(**stored);
}

}  // namespace hx::service
