/*
 * Holds the process's one copy of the server configuration, hands out the mutex that puts
 * enrolment changes in sequence, and turns a configuration into its stored text and back.
 */
#include "modules/management/msp_config.h"

#include <mutex>

#include "ipc/decode.h"
#include "ipc/encode.h"

namespace hx::management {

bool is_configured(const MspConfig& config) {
  return config.enabled && !config.server_url.empty();
}

core::Guarded<MspConfig>& msp_state() {
  // Allocated once and never freed, so a thread still running at exit does not meet a destroyed
  // object.
  static auto* state = new core::Guarded<MspConfig>;
  return *state;
}

MspConfig current_msp_config() {
  return msp_state().read([](const MspConfig& config) { return config; });
}

std::unique_lock<std::mutex> hold_msp_enrolment() {
  // Never destroyed, like msp_state().
  static auto* enrolment = new std::mutex();
  return std::unique_lock(*enrolment);
}

std::string stored_form(const MspConfig& config) {
  MspConfig stored = config;
  // Cleared on the copy, so the caller's configuration keeps its key.
  stored.api_key.clear();
  return ipc::to_compact(ipc::encode(stored));
}

std::expected<MspConfig, std::string> read_stored_config(std::string_view text) {
  auto document = ipc::parse_strict(text);
  if (!document) return std::unexpected(std::move(document.error()));
  if (!document->is_object()) return std::unexpected(ipc::invalid_type(*document, "an object"));
  return ipc::decode<MspConfig>(*document);
}

// Back to the value before anything was configured. Tests only: declared in
// tests/support/process_resets.h.
void reset_msp_state() {
  msp_state().reset();
}

}  // namespace hx::management
