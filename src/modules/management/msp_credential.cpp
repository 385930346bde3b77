/*
 * Keeps the management server's API key under one fixed credential name and assembles the
 * configuration a request uses.
 */
#include "modules/management/msp_credential.h"

#include "modules/management/msp_config.h"

namespace hx::management {
namespace {

platform::CredentialName key_name() {
  return {std::string(platform::kAppCredentialService), std::string(kMspKeyEntry)};
}

constexpr std::string_view kComment = "Halvorix Suite management server API key";

}  // namespace

std::expected<void, platform::CredentialError> store_msp_api_key(std::string_view key) {
  return platform::write_credential(key_name(), key, kComment);
}

std::optional<std::string> stored_msp_api_key() {
  auto key = platform::read_credential(key_name());
  if (!key) return std::nullopt;
  return std::move(*key);
}

std::expected<void, platform::CredentialError> remove_msp_api_key() {
  auto removed = platform::delete_credential(key_name());
  // Absence counts as success, so removing the key twice gives the same result.
  if (!removed && removed.error().fault == platform::CredentialFault::NotFound) return {};
  return removed;
}

MspConfig msp_request_config() {
  // The mutex is not recursive: a caller that already holds the enrolment lock must not come here.
  const auto enrolment = hold_msp_enrolment();
  MspConfig config = current_msp_config();
  // A configuration read back from its stored form has an empty key.
  if (is_configured(config) && config.api_key.empty())
    config.api_key = stored_msp_api_key().value_or("");
  return config;
}

}  // namespace hx::management
