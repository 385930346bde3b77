#pragma once
// The shared client slot: the HTTP client and the provider configuration that every request of
// the assistant goes through, built on first use from the provider file, the stored Ollama key and
// the defaults, and dropped on request so that the next use builds them afresh.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "modules/agent/agent_records.h"
#include "modules/agent/provider_file.h"
#include "platform/http_client.h"

namespace hx::agent {

// The shared HTTP client as built: every request made through it carries this time-out, which a
// later change of the configuration does not alter.
struct AgentHttpClient {
  std::uint64_t timeout_secs = 300;
  platform::HttpClient http{platform::http_timeout_of_seconds(timeout_secs)};
};

// The provider configuration behind its own lock. Readers copy what they need and let go.
class SharedOllamaConfig {
 public:
  explicit SharedOllamaConfig(OllamaConfig config) : config_(std::move(config)) {}

  OllamaConfig snapshot() const {
    std::shared_lock lock(mutex_);
    return config_;
  }
  std::string default_model() const {
    std::shared_lock lock(mutex_);
    return config_.default_model;
  }
  std::string base_url() const {
    std::shared_lock lock(mutex_);
    return config_.base_url;
  }
  void replace(OllamaConfig config) {
    std::unique_lock lock(mutex_);
    config_ = std::move(config);
  }

 private:
  mutable std::shared_mutex mutex_;
  OllamaConfig config_;
};

// Pairs stay usable by whoever holds them after the slot has been emptied.
struct AgentPair {
  std::shared_ptr<const AgentHttpClient> client;
  std::shared_ptr<SharedOllamaConfig> config;
};

// A new pair: the file's configuration (or the defaults), the stored non-empty Ollama key in place
// of the file's, the models kept in the Mistral family, and a client with its time-out.
AgentPair build_agent_pair(const std::vector<std::filesystem::path>& candidates,
                           const CloudService& cloud);

// The pair in the slot, built (from this process's candidates) and put there when it is empty.
AgentPair agent_client();
// Empties the slot; the next agent_client() reads the file and the key again.
void clear_agent_client();

// The Ollama API's base address: base_url as it is when it names the cloud host and already ends
// in "/api", else base_url with "/api" appended.
std::string ollama_api_base(const SharedOllamaConfig& config, std::string_view cloud_host);
std::string ollama_api_base(const SharedOllamaConfig& config);
// The same rule for a base address already copied out of the configuration.
std::string ollama_api_base_of(std::string_view base_url, std::string_view cloud_host);
std::string ollama_api_base_of(std::string_view base_url);

}  // namespace hx::agent
