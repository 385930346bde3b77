#pragma once
// The three service keys of the assistant in the platform's credential store, read afresh on every
// use and never kept anywhere else.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/credential_store.h"

namespace hx::agent {

// The service name every entry belongs to.
inline constexpr std::string_view kKeyService = platform::kAppCredentialService;

enum class KeyService { Ollama, Mistral, ElevenLabs };

// "ollama_api_key", "mistral_api_key", "elevenlabs_api_key"
std::string_view entry_name(KeyService service);

// The failure of a store operation and the text it shows.
struct ApiKeyError {
  enum class Kind {
    Store,     // "Failed to create keyring entry: " + text
    NotFound,  // "API key not found"
    Delete,    // "Failed to delete API key: " + text
  };
  Kind kind = Kind::Store;
  std::string text;  // the failed step ("Failed to store key: ", ...) and the store's description

  std::string display() const;
};

[[nodiscard]] std::expected<std::string, ApiKeyError> secret_get(std::string_view entry);
// Stores the key unchanged (no trimming; an empty key is a key), replacing an earlier one.
[[nodiscard]] std::expected<void, ApiKeyError> secret_set(std::string_view entry,
                                                          std::string_view key);
// Deleting a key that is not stored is a failure.
[[nodiscard]] std::expected<void, ApiKeyError> secret_delete(std::string_view entry);
// The Mistral key, or nothing on any failure.
[[nodiscard]] std::optional<std::string> read_mistral_key();

// The bodies of the key commands: the service's failure prefix before the error's text.
[[nodiscard]] std::expected<void, std::string> store_api_key(KeyService service,
                                                             const std::string& key);
bool has_api_key(KeyService service);
[[nodiscard]] std::expected<void, std::string> delete_api_key(KeyService service);

// Which service answers the assistant: "mistral" while a Mistral key is stored, else
// "ollama-cloud" while an Ollama key is, else "ollama-local". An empty key counts as stored.
std::string ai_provider();

}  // namespace hx::agent
