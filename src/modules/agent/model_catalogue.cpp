/*
 * Answers which models the agent can use and which one is current, from one of three sources. A
 * stored Mistral key gives a fixed list; otherwise a base URL on the Ollama cloud host gives the
 * configured models, and another base URL has its server asked over HTTP. The commands at the end
 * are thin layers over that choice, which is made anew on each call, so a changed key or
 * configuration shows in the next answer. Keys live in the credential store and the remaining
 * settings in the shared configuration.
 */
#include "modules/agent/model_catalogue.h"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "ipc/json.h"
#include "modules/agent/api_keys.h"
#include "modules/agent/chat_requests.h"
#include "modules/agent/chat_session.h"
#include "modules/agent/model_names.h"

namespace hx::agent {
namespace {

constexpr std::array<std::string_view, 5> kMistralApiModels = {
    "mistral-large-latest", "ministral-8b-latest", "devstral-small-latest", "pixtral-12b-2409",
    "codestral-latest"};

// For models that no server described: size and modification time stay absent, and the digest
// carries a label for the source, "mistral-api" or "cloud", so it is no checksum here.
LocalModel listed(std::string name, std::string digest) {
  return LocalModel{std::move(name), std::nullopt, std::nullopt, std::move(digest)};
}

// The first flag is true and the last false in each status made here, since a source that cannot
// be used is reported as an error and not as a status.
AgentStatus status_of(std::vector<LocalModel> models, std::string current) {
  return AgentStatus{true, std::move(models), std::move(current), false};
}

AgentStatus mistral_api_status(const AgentPair& pair) {
  std::vector<LocalModel> models;
  models.reserve(kMistralApiModels.size());
  for (auto name : kMistralApiModels) models.push_back(listed(std::string(name), "mistral-api"));
  // The current model comes from the configuration, translated to the name the Mistral API uses.
  // It is not looked up in the list, so it need not be one of the listed models.
  return status_of(std::move(models),
                   mistral_model_id(pick_agent_model(pair.config->default_model(), kDefaultModel)));
}

// The configured models in the family, each once, in the order default, fast, deep.
std::vector<LocalModel> cloud_models(const OllamaConfig& config) {
  std::vector<LocalModel> models;
  for (const auto* configured : {&config.default_model, &config.fast_model, &config.deep_model}) {
    // Duplicates are judged by the resolved name, not the configured one: if the default and fast
    // settings both resolve to the same model, it is listed once, at the place of the default.
    std::string name = pick_agent_model(*configured, kDefaultModel);
    const bool seen = std::any_of(models.begin(), models.end(),
                                  [&](const LocalModel& model) { return model.name == name; });
    if (!seen && is_mistral_family(name)) models.push_back(listed(std::move(name), "cloud"));
  }
  return models;
}

// Declared without a definition, so only the two specializations below can be used; another type
// fails at link time.
template <class T>
std::optional<T> member_as(const ipc::Json& object, const char* name);

template <>
std::optional<std::string> member_as(const ipc::Json& object, const char* name) {
  auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

template <>
std::optional<std::uint64_t> member_as(const ipc::Json& object, const char* name) {
  auto found = object.find(name);
  // A negative or fractional number, like a string, counts as absent.
  if (found == object.end() || !found->is_number_unsigned()) return std::nullopt;
  return found->get<std::uint64_t>();
}

// The family's models of a server's list, in its order; every other element is passed over.
std::vector<LocalModel> served_models(const ipc::Json& document) {
  std::vector<LocalModel> models;
  // A document of another shape gives an empty list, not an error, so the status then shows a
  // server without models.
  if (!document.is_object()) return models;
  auto list = document.find("models");
  if (list == document.end() || !list->is_array()) return models;
  for (const ipc::Json& entry : *list) {
    if (!entry.is_object()) continue;
    auto name = member_as<std::string>(entry, "name");
    // The name is the only member an entry must have; size, time and digest are left empty when
    // absent or of the wrong type.
    if (!name || !is_mistral_family(*name)) continue;
    models.push_back(LocalModel{std::move(*name), member_as<std::uint64_t>(entry, "size"),
                                member_as<std::string>(entry, "modified_at"),
                                member_as<std::string>(entry, "digest")});
  }
  return models;
}

// Asks the server for its list with one GET to "/tags" below the API base. A transport failure, a
// status other than success and a body that cannot be read or parsed each end it with their own
// text.
std::expected<std::vector<LocalModel>, std::string> ask_server(const AgentPair& pair,
                                                               const OllamaConfig& config) {
  auto headers = ollama_headers(ollama_key(config.api_key), ollama_api_base_of(config.base_url));
  if (!headers) return std::unexpected(headers.error().text);
  const platform::HttpRequest request{
      "GET", ollama_api_base_of(config.base_url) + "/tags", std::move(*headers), {}};
  auto exchange = pair.client->http.open(request);
  if (!exchange) {
    // A refused or failed connection is told apart from other transport failures, because it is
    // the one that starting the server can cure.
    if (exchange.error().failure == platform::HttpFailure::Connect)
      return std::unexpected("Ollama not running. Start with: ollama serve");
    return std::unexpected(exchange.error().description);
  }
  if (!platform::is_success_status(exchange->status()))
    return std::unexpected("Ollama returned status: " + platform::status_text(exchange->status()));
  auto body = exchange->read_body();
  if (!body) return std::unexpected(undecodable_body(body.error().description));
  auto document = ipc::parse_strict(*body);
  if (!document) return std::unexpected(undecodable_body(document.error()));
  return served_models(*document);
}

std::expected<AgentStatus, std::string> ollama_status(const AgentPair& pair) {
  // One copy of the configuration serves the whole call, so key, URL and model belong together
  // even if the configuration is replaced meanwhile.
  const OllamaConfig config = pair.config->snapshot();
  std::string current = pick_agent_model(config.default_model, kDefaultModel);
  // A substring test on the URL, so the scheme and path around the host do not matter. This branch
  // sends no request.
  if (config.base_url.find(ollama_cloud().host) != std::string::npos) {
    // The cloud's models come from the configuration; without a key it cannot be used at all.
    if (!ollama_key(config.api_key))
      return std::unexpected("Ollama Cloud requires an API key. Add one in the settings.");
    return status_of(cloud_models(config), std::move(current));
  }
  auto models = ask_server(pair, config);
  if (!models) return std::unexpected(models.error());
  return status_of(std::move(*models), std::move(current));
}

}  // namespace

std::expected<AgentStatus, std::string> list_agent_models(const AgentPair& pair) {
  // A stored Mistral key is enough: the fixed list is answered without asking Mistral.
  if (secret_get(entry_name(KeyService::Mistral))) return mistral_api_status(pair);
  return ollama_status(pair);
}

// Goes through the whole status, with the same possible request and the same errors, and keeps
// only the list.
std::expected<std::vector<LocalModel>, std::string> get_agent_models() {
  auto status = list_agent_models(agent_client());
  if (!status) return std::unexpected(status.error());
  return std::move(status->available_models);
}

std::expected<AgentStatus, std::string> get_agent_status() {
  return list_agent_models(agent_client());
}

std::expected<AgentStatus, std::string> configure_agent(OllamaConfig config) {
  // Without a key in the new configuration, the one already stored is left alone. A failure to
  // store returns before the configuration is replaced, so the old settings stay in force.
  if (config.api_key) {
    if (auto stored = secret_set(entry_name(KeyService::Ollama), *config.api_key); !stored)
      return std::unexpected("Failed to store API key securely: " + stored.error().display());
    // The credential store holds it now; the configuration does not.
    config.api_key.reset();
  }
  // The names are normalized before the configuration is shared, so other readers do not see the
  // raw ones.
  normalize_agent_models(config);
  AgentPair pair = agent_client();
  pair.config->replace(std::move(config));
  // The new configuration is already in force here: an error from the listing, such as a server
  // that is not running, does not undo it.
  return list_agent_models(pair);
}

// Clears the chat session and leaves the configuration as it is; the reply reads it back to tell
// which URL and default model apply.
std::string reset_agent_client() {
  clear_agent_session();
  const OllamaConfig config = agent_client().config->snapshot();
  return fmt::format("Client and session reset. Now using base_url: {}, model: {}", config.base_url,
                     config.default_model);
}

}  // namespace hx::agent
