/*
 * Takes up the stored management configuration again at start-up. The setting is read, a key still
 * inside it is moved out, and a usable configuration becomes the current one before the heartbeat
 * starts. A std::exception on the way ends as a warning.
 */
#include "modules/management/msp_startup.h"

#include <exception>
#include <ostream>
#include <string>

#include "core/storage/settings_store.h"
#include "modules/management/msp_config.h"
#include "modules/management/msp_credential.h"
#include "modules/management/msp_heartbeat.h"

namespace hx::management {
namespace {

// The store is written first and the setting second, so the key is never dropped from one place
// before the other has accepted it.
void move_key_to_credential_store(const MspConfig& config, std::ostream& warnings) {
  if (auto stored = store_msp_api_key(config.api_key); !stored) {
    warnings << "Warning: the management server's API key stays in the settings: " +
                    stored.error().text + "\n"
             << std::flush;
    return;
  }
  if (auto saved = core::set_setting(kMspConfigSetting, stored_form(config)); !saved)
    warnings << "Warning: the management server's API key stays in the settings: " + saved.error() +
                    "\n"
             << std::flush;
}

void resume(std::ostream& warnings) {
  auto stored = core::get_setting(kMspConfigSetting);
  if (!stored || !*stored) return;
  auto config = read_stored_config(**stored);
  if (!config) return;
  if (!config->api_key.empty()) move_key_to_credential_store(*config, warnings);
  if (!is_configured(*config)) return;
  // Must come before the start: the first beat ends the task if the current configuration is
  // disabled.
  msp_state().reset(*config);
  start_msp_heartbeat_loop();
}

}  // namespace

void resume_msp_heartbeat(std::ostream& warnings) {
  // Start-up goes on whatever happens here.
  try {
    resume(warnings);
  } catch (const std::exception& e) {
    warnings << std::string("Warning: the management server connection was not resumed: ") +
                    e.what() + "\n"
             << std::flush;
  }
}

}  // namespace hx::management
