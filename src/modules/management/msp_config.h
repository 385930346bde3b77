#pragma once
// The management-server configuration: its copy in memory (msp_state()) and its stored form, the
// setting "msp_config", which never holds the API key (that lives in the credential store).
//
// Lock order: the enrolment lock (hold_msp_enrolment) first, then one at a time the heartbeat
// task's, msp_state()'s, the database's and the credential store's. None is held across a request.

#include <expected>
#include <mutex>
#include <string>
#include <string_view>

#include "core/state/guarded.h"
#include "modules/management/management_records.h"

namespace hx::management {

inline constexpr std::string_view kMspConfigSetting = "msp_config";

// Enabled and with a server URL.
bool is_configured(const MspConfig& config);

// The process-wide copy. Readers take a copy of the whole record (current_msp_config); writers
// replace it whole (msp_state().reset(config)). The lock is never held across a request or
// another lock.
core::Guarded<MspConfig>& msp_state();
MspConfig current_msp_config();

// Held by configure and disconnect across all their writes of the key, "msp_config" and
// msp_state(), so that one call's writes never interleave with another's: the URL stored and the
// key stored always belong to the same server. A request holds it only while it reads the
// configuration and the key together (msp_request_config), never across the request itself.
[[nodiscard]] std::unique_lock<std::mutex> hold_msp_enrolment();

// Compact JSON with the four members in order and "api_key" empty.
[[nodiscard]] std::string stored_form(const MspConfig& config);

// The stored form read back: one JSON object with all four members, of their types and each
// once (others ignored), and nothing after it but white space. The reader's reason otherwise.
[[nodiscard]] std::expected<MspConfig, std::string> read_stored_config(std::string_view text);

}  // namespace hx::management
