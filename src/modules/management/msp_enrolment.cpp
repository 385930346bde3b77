#include "modules/management/msp_enrolment.h"

#include <fmt/format.h>

#include "core/storage/settings_store.h"
#include "core/text/line_text.h"
#include "modules/management/msp_config.h"
#include "modules/management/msp_credential.h"
#include "modules/management/msp_diagnostics.h"
#include "modules/management/msp_heartbeat.h"
#include "modules/management/msp_protocol.h"
#include "modules/management/msp_url.h"
#include "platform/clock.h"

namespace hx::management {
namespace {

constexpr std::uint64_t kDefaultInterval = 60;

std::expected<void, std::string> store_configuration(const MspConfig& config) {
  const auto enrolment = hold_msp_enrolment();
  // The key goes to the credential store first: without it nothing else changes, and the key
  // never falls back to the settings.
  if (auto stored = store_msp_api_key(config.api_key); !stored)
    return std::unexpected(failed("Failed to save config: ", stored.error().text));
  if (auto saved = core::set_setting(kMspConfigSetting, stored_form(config)); !saved)
    return std::unexpected(failed("Failed to save config: ", saved.error()));
  msp_state().reset(config);
  return {};
}

// Whether a configuration, and so a key, may have been stored: one is in use or in the settings.
// A configure stores the key before either, and neither is made when the key cannot be stored.
bool enrolment_stored() {
  if (is_configured(current_msp_config())) return true;
  auto stored = core::get_setting(kMspConfigSetting);
  return !stored || (*stored && !(*stored)->empty());
}

}  // namespace

std::expected<MspStatus, std::string> configure_msp_server(
    const std::string& server_url, const std::string& api_key,
    std::optional<std::uint64_t> heartbeat_interval) {
  if (auto allowed = check_server_url(server_url); !allowed)
    return std::unexpected(std::move(allowed.error()));
  const MspConfig config{server_url, api_key, heartbeat_interval.value_or(kDefaultInterval), true};
  if (auto stored = store_configuration(config); !stored)
    return std::unexpected(std::move(stored.error()));
  if (auto healthy = check_msp_health(); healthy)
    start_msp_heartbeat_loop();
  else
    print_line(Channel::Err,
               "MSP health check failed: " + core::escape_control_characters(healthy.error()));
  return msp_status();
}

std::expected<void, std::string> disconnect_msp_server() {
  const auto enrolment = hold_msp_enrolment();
  const bool key_may_be_stored = enrolment_stored();
  stop_msp_heartbeat_loop();
  msp_state().reset(MspConfig{});
  if (auto cleared = core::set_setting(kMspConfigSetting, ""); !cleared)
    return std::unexpected(failed("Failed to clear config: ", cleared.error()));
  // A store that cannot be reached holds no key when none was ever stored: nothing is left to
  // clear.
  if (auto removed = remove_msp_api_key(); !removed) {
    if (key_may_be_stored || removed.error().fault != platform::CredentialFault::Unreachable)
      return std::unexpected(failed("Failed to clear config: ", removed.error().text));
  }
  return {};
}

std::expected<void, std::string> report_security_event(const std::string& event_type,
                                                       const std::string& severity,
                                                       const std::string& source,
                                                       const std::string& description,
                                                       std::optional<ipc::Json> metadata) {
  ReportedEvent event{event_type,
                      severity,
                      source,
                      description,
                      platform::clock().now(),
                      metadata ? std::move(*metadata) : ipc::Json(nullptr)};
  return report_msp_events({std::move(event)});
}

}  // namespace hx::management
