/*
 * Reads, writes and deletes service keys in the platform's credential store and words the failures
 * for display. The secret_ functions each check the credential name, make one store call and turn
 * a store error into an ApiKeyError that names the failed step. The functions taking a KeyService
 * map it to an entry name and call those, and the storing and deleting ones put the service's own
 * prefix before the displayed error.
 */
#include "modules/agent/api_keys.h"

#include <fmt/format.h>

#include "platform/credential_store.h"

namespace hx::agent {
namespace {

struct ServiceTexts {
  std::string_view entry;
  std::string_view store_failed;
  std::string_view delete_failed;
};

// The prefixes end in a colon and a space because callers put the error text directly behind them.
// A new KeyService needs its own case here, or it falls through to the blank texts at the end.
constexpr ServiceTexts texts(KeyService service) {
  switch (service) {
    case KeyService::Ollama:
      return {"ollama_api_key", "Failed to store API key: ", "Failed to delete API key: "};
    case KeyService::Mistral:
      return {"mistral_api_key",
              "Failed to store Mistral API key: ", "Failed to delete Mistral API key: "};
    case KeyService::ElevenLabs:
      return {"elevenlabs_api_key",
              "Failed to store ElevenLabs API key: ", "Failed to delete ElevenLabs API key: "};
  }
  return {"", "", ""};
}

platform::CredentialName name_of(std::string_view entry) {
  return {std::string(kKeyService), std::string(entry)};
}

ApiKeyError step_failed(ApiKeyError::Kind kind, std::string_view step,
                        const platform::CredentialError& error) {
  return {kind, fmt::format("{}{}", step, error.text)};
}

// Preparing the entry checks its names against the store's limits.
std::expected<platform::CredentialName, ApiKeyError> prepared(std::string_view entry) {
  platform::CredentialName name = name_of(entry);
  // A rejected name is reported as Kind::Store whichever operation asked for it, so secret_delete
  // can fail with that kind too.
  if (auto checked = platform::check_credential_name(name); !checked)
    return std::unexpected(
        step_failed(ApiKeyError::Kind::Store, "Failed to create entry: ", checked.error()));
  return name;
}

}  // namespace

std::string_view entry_name(KeyService service) {
  return texts(service).entry;
}

std::string ApiKeyError::display() const {
  switch (kind) {
    case Kind::Store:
      return "Failed to create keyring entry: " + text;
    case Kind::NotFound:
      return "API key not found";
    case Kind::Delete:
      return "Failed to delete API key: " + text;
  }
  return text;
}

std::expected<std::string, ApiKeyError> secret_get(std::string_view entry) {
  auto name = prepared(entry);
  if (!name) return std::unexpected(name.error());
  auto secret = platform::read_credential(*name);
  if (secret) return std::move(*secret);
  // A missing key gets its own kind, so that callers can tell it from a store that could not be
  // read. It carries no text, since display() uses a fixed sentence for it.
  if (secret.error().fault == platform::CredentialFault::NotFound)
    return std::unexpected(ApiKeyError{ApiKeyError::Kind::NotFound, {}});
  return std::unexpected(
      step_failed(ApiKeyError::Kind::Store, "Failed to retrieve key: ", secret.error()));
}

std::expected<void, ApiKeyError> secret_set(std::string_view entry, std::string_view key) {
  auto name = prepared(entry);
  if (!name) return std::unexpected(name.error());
  // The comment is written beside the key and names the entry only, never the key itself.
  const std::string comment = fmt::format("Halvorix Suite API key ({})", entry);
  if (auto written = platform::write_credential(*name, key, comment); !written)
    return std::unexpected(
        step_failed(ApiKeyError::Kind::Store, "Failed to store key: ", written.error()));
  return {};
}

std::expected<void, ApiKeyError> secret_delete(std::string_view entry) {
  auto name = prepared(entry);
  if (!name) return std::unexpected(name.error());
  if (auto deleted = platform::delete_credential(*name); !deleted)
    return std::unexpected(
        step_failed(ApiKeyError::Kind::Delete, "Failed to delete key: ", deleted.error()));
  return {};
}

std::optional<std::string> read_mistral_key() {
  auto key = secret_get(entry_name(KeyService::Mistral));
  if (!key) return std::nullopt;
  return std::move(*key);
}

// The message is built in layers. A failed write for Mistral reads "Failed to store Mistral API
// key: Failed to create keyring entry: Failed to store key: " followed by the store's own
// description.
std::expected<void, std::string> store_api_key(KeyService service, const std::string& key) {
  if (auto stored = secret_set(entry_name(service), key); !stored)
    return std::unexpected(
        fmt::format("{}{}", texts(service).store_failed, stored.error().display()));
  return {};
}

// Reads the whole secret just to learn whether it is there. Any failure gives false, not only a
// missing key.
bool has_api_key(KeyService service) {
  return secret_get(entry_name(service)).has_value();
}

std::expected<void, std::string> delete_api_key(KeyService service) {
  if (auto deleted = secret_delete(entry_name(service)); !deleted)
    return std::unexpected(
        fmt::format("{}{}", texts(service).delete_failed, deleted.error().display()));
  return {};
}

// The order of the checks is the order of preference, so a Mistral key hides an Ollama key. Since
// has_api_key turns read failures into false, a store that cannot be read leads to "ollama-local".
std::string ai_provider() {
  if (has_api_key(KeyService::Mistral)) return "mistral";
  if (has_api_key(KeyService::Ollama)) return "ollama-cloud";
  return "ollama-local";
}

}  // namespace hx::agent
