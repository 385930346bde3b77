/*
 * Hands out one process-wide pair of HTTP client and provider configuration, building it when the
 * slot is empty. agent_client() copies the pair out under the slot's lock, or builds a new one
 * outside it and then stores it. Both halves are shared pointers, so a copy taken earlier outlives
 * clear_agent_client(), and a configuration replaced in place is seen by every holder of that
 * pair. The address helpers work on plain text, copying base_url out first where they are given a
 * configuration.
 */
#include "modules/agent/agent_client.h"

#include <optional>
#include <utility>

#include "core/state/guarded.h"
#include "modules/agent/api_keys.h"
#include "modules/agent/model_names.h"

namespace hx::agent {
namespace {

core::Guarded<std::optional<AgentPair>>& slot() {
  // The store is never deleted, so the slot stays usable even while static objects are destroyed
  // at exit.
  static auto* store = new core::Guarded<std::optional<AgentPair>>;
  return *store;
}

}  // namespace

AgentPair build_agent_pair(const std::vector<std::filesystem::path>& candidates,
                           const CloudService& cloud) {
  OllamaConfig config =
      load_ollama_cloud_config(candidates, cloud).value_or(default_ollama_config(cloud));
  // A missing or empty stored key leaves the file's own key, if any, in place.
  if (auto key = secret_get(entry_name(KeyService::Ollama)); key && !key->empty())
    config.api_key = std::move(*key);
  normalize_agent_models(config);
  auto client = std::make_shared<const AgentHttpClient>(AgentHttpClient{
      config.timeout_secs,
      platform::HttpClient(platform::http_timeout_of_seconds(config.timeout_secs))});
  // The configuration is moved away only here, after the client above has read its time-out from
  // it.
  return {std::move(client), std::make_shared<SharedOllamaConfig>(std::move(config))};
}

AgentPair agent_client() {
  if (auto held = slot().read([](const std::optional<AgentPair>& pair) { return pair; }))
    return *held;
  // Built without a lock: two tasks that both find the slot empty each build, the later one wins.
  AgentPair built = build_agent_pair(current_config_candidates(), ollama_cloud());
  slot().with([&built](std::optional<AgentPair>& pair) { pair = built; });
  return built;
}

void clear_agent_client() {
  // The pair taken out is let go after the lock, as its last holder may be this call.
  auto dropped =
      slot().with([](std::optional<AgentPair>& pair) { return std::exchange(pair, std::nullopt); });
}

std::string ollama_api_base_of(std::string_view base_url, std::string_view cloud_host) {
  std::string base(base_url);
  if (base.find(cloud_host) != std::string::npos && base.ends_with("/api")) return base;
  return base + "/api";
}

std::string ollama_api_base_of(std::string_view base_url) {
  return ollama_api_base_of(base_url, ollama_cloud().host);
}

std::string ollama_api_base(const SharedOllamaConfig& config, std::string_view cloud_host) {
  return ollama_api_base_of(config.base_url(), cloud_host);
}

std::string ollama_api_base(const SharedOllamaConfig& config) {
  return ollama_api_base(config, ollama_cloud().host);
}

}  // namespace hx::agent
