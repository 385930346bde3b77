/*
 * Runs one non-streaming chat turn against Mistral, Ollama or both in turn. chat_exchanges chooses
 * the path: without a stored Mistral key it goes straight to Ollama, otherwise it tries Mistral
 * first and falls back unless the failure is marked fatal. Both attempts follow the same steps:
 * pick the model, build the request, open it, check the status, read the body, parse it strictly.
 * Each step returns early with a text for the caller, and no state is kept between turns.
 */
#include "modules/agent/chat_completion.h"

#include <climits>

#include "ipc/decode.h"
#include "ipc/json.h"
#include "modules/agent/api_keys.h"
#include "modules/agent/chat_requests.h"
#include "modules/agent/completion_content.h"
#include "modules/agent/model_names.h"
#include "modules/agent/model_reply.h"

namespace hx::agent {
namespace {

// A Mistral attempt that failed: Ollama is asked instead unless `fatal`.
struct MistralFailure {
  // Set only from RequestRefusal::invalid_key; a refused address, a network error, a bad status or
  // an unreadable body all leave it false.
  bool fatal = false;
  std::string text;
};

// Reads one token count from the "usage" object. A missing, fractional or out-of-range count
// becomes empty and does not fail the reply.
std::optional<std::int32_t> count_at(const ipc::Json& document, const char* name) {
  auto usage = document.find("usage");
  if (usage == document.end() || !usage->is_object()) return std::nullopt;
  auto count = usage->find(name);
  if (count == usage->end() || !count->is_number_integer()) return std::nullopt;
  // Unsigned values are tested in their own type, since one above the int64 range would turn
  // negative if read as signed. A count of 3000000000 is dropped here; narrowed to 32 bits it
  // would show as -1294967296.
  if (count->is_number_unsigned()) {
    const auto value = count->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(INT32_MAX)) return std::nullopt;
    return static_cast<std::int32_t>(value);
  }
  const auto value = count->get<std::int64_t>();
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// A document without content gives an empty text, and the attempt still counts as a success, so
// Ollama is not asked.
std::string message_text(const ipc::Json& document) {
  const ipc::Json* content = completion_content(document);
  return content ? content->get<std::string>() : "";
}

ChatResponse mistral_response(const ipc::Json& document, const std::string& model_id) {
  return ChatResponse{model_id, ChatMessage{"assistant", message_text(document)}, true,
                      count_at(document, "prompt_tokens"), count_at(document, "completion_tokens")};
}

std::expected<ChatResponse, MistralFailure> mistral_attempt(
    const std::vector<ChatMessage>& messages, const std::optional<std::string>& model,
    std::optional<float> temperature, const AgentPair& pair) {
  // The key is fetched anew after the caller's check; if it cannot be read by now, the turn moves
  // on to Ollama.
  auto key = read_mistral_key();
  if (!key) return std::unexpected(MistralFailure{false, "no Mistral key"});
  // The requested model or the configured default is picked first and then mapped to a Mistral id;
  // the response carries that mapped id.
  const std::string model_id =
      mistral_model_id(pick_agent_model(model, pair.config->default_model()));
  auto request = mistral_request(*key, mistral_chat_body(model_id, messages, temperature, false));
  if (!request)
    return std::unexpected(MistralFailure{request.error().invalid_key, request.error().text});
  auto exchange = pair.client->http.open(*request);
  if (!exchange) return std::unexpected(MistralFailure{false, exchange.error().description});
  // The status is checked before the body is parsed, so an error page is reported with its status
  // and text and not as undecodable JSON.
  if (!platform::is_success_status(exchange->status()))
    return std::unexpected(
        MistralFailure{false, chat_failed(exchange->status(), failed_reply_body(*exchange))});
  auto body = read_model_reply(*exchange);
  if (!body) return std::unexpected(MistralFailure{false, body.error().text()});
  auto document = ipc::parse_strict(*body);
  if (!document) return std::unexpected(MistralFailure{false, undecodable_body(document.error())});
  return mistral_response(*document, model_id);
}

std::expected<ChatResponse, std::string> ollama_chat(const std::vector<ChatMessage>& messages,
                                                     const std::optional<std::string>& model,
                                                     std::optional<float> temperature,
                                                     const AgentPair& pair) {
  // One look at the configuration for the model, the key and the address.
  const OllamaConfig config = pair.config->snapshot();
  // The caller's model name goes through the same pick on the fallback path, but without the
  // Mistral mapping.
  const std::string name = pick_agent_model(model, config.default_model);
  auto request =
      ollama_request(ollama_key(config.api_key), ollama_api_base_of(config.base_url) + "/chat",
                     ollama_chat_body(name, messages, temperature, false));
  if (!request) return std::unexpected(request.error().text);
  auto exchange = pair.client->http.open(*request);
  if (!exchange) return std::unexpected(exchange.error().description);
  if (!platform::is_success_status(exchange->status()))
    return std::unexpected(chat_failed(exchange->status(), failed_reply_body(*exchange)));
  auto body = read_model_reply(*exchange);
  if (!body) {
    // The size limit keeps its own text; any other read failure is worded like a decoding error,
    // the same form that broken JSON gets below.
    if (body.error().too_large) return std::unexpected(body.error().text());
    return std::unexpected(undecodable_body(body.error().description));
  }
  auto document = ipc::parse_strict(*body);
  if (!document) return std::unexpected(undecodable_body(document.error()));
  // Here the whole document must decode as a ChatResponse, whereas the Mistral path builds that
  // record by hand from single members.
  auto reply = ipc::decode<ChatResponse>(*document);
  if (!reply) return std::unexpected(undecodable_body(reply.error()));
  return std::move(*reply);
}

std::expected<ChatResponse, std::string> chat_exchanges(const std::vector<ChatMessage>& messages,
                                                        const std::optional<std::string>& model,
                                                        std::optional<float> temperature,
                                                        const AgentPair& pair) {
  // With no key stored, a failure carries Ollama's text alone, without the two-part wording used
  // below.
  if (!secret_get(entry_name(KeyService::Mistral)))
    return ollama_chat(messages, model, temperature, pair);
  auto reply = mistral_attempt(messages, model, temperature, pair);
  if (reply) return std::move(*reply);
  // Returns before the fallback, so the advice to store the key again reaches the caller instead
  // of being covered by an Ollama answer.
  if (reply.error().fatal) return std::unexpected(reply.error().text);
  auto fallback = ollama_chat(messages, model, temperature, pair);
  // Ollama's reason alone would hide why the turn never reached Mistral, the service chosen.
  if (!fallback)
    return std::unexpected("Mistral: " + reply.error().text + "; Ollama: " + fallback.error());
  return fallback;
}

}  // namespace

std::expected<ChatResponse, std::string> agent_chat(const std::vector<ChatMessage>& messages,
                                                    const std::optional<std::string>& model,
                                                    std::optional<float> temperature,
                                                    const AgentPair& pair) {
  return chat_exchanges(messages, model, temperature, pair);
}

}  // namespace hx::agent
