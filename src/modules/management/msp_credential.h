#pragma once
// The management server's API key in the platform's credential store, entry "msp_api_key" under
// the program's service name; read afresh on every use.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "modules/management/management_records.h"
#include "platform/credential_store.h"

namespace hx::management {

inline constexpr std::string_view kMspKeyEntry = "msp_api_key";

// Replaces any stored key; an empty key is a key.
[[nodiscard]] std::expected<void, platform::CredentialError> store_msp_api_key(
    std::string_view key);
// The stored key; nothing when it is absent or the store cannot be read.
[[nodiscard]] std::optional<std::string> stored_msp_api_key();
// Removes the key. An absent key is no failure; a store that cannot be reached is.
[[nodiscard]] std::expected<void, platform::CredentialError> remove_msp_api_key();

// The current configuration as a request takes it: when configured, with the key the request
// carries, the configuration's own when it has one, else the stored one, else the empty text.
// Both are read under the enrolment lock, so that the URL and the key always belong to the same
// configuration even while a configure replaces them.
MspConfig msp_request_config();

}  // namespace hx::management
