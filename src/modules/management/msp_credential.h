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

// The key the requests carry: the configuration's own when it has one (older stored forms held
// it), else the stored one, else the empty text.
std::string effective_api_key(const MspConfig& config);

}  // namespace hx::management
