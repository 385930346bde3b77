/*
 * Builds the JSON bodies and HTTP requests for the two chat services and words their failures.
 * Before a key goes into a header it is checked for characters a header cannot hold, and its
 * address is checked for whether a secret may go there. The services differ on the second check: a
 * Mistral request is refused, while an Ollama request goes out without the key. Refusals carry a
 * flag that tells an unusable key from other causes, and callers decide by it whether to go on.
 */
#include "modules/agent/chat_requests.h"

#include <utility>

#include <fmt/format.h>

#include "ipc/encode.h"
#include "ipc/json.h"
#include "modules/agent/api_keys.h"
#include "modules/agent/service_bases.h"

namespace hx::agent {
namespace {

constexpr float kDefaultTemperature = 0.7F;
constexpr int kMaxTokens = 4096;

ipc::Json message_list(const std::vector<ChatMessage>& messages) {
  return ipc::encode(messages);
}

// The leading true is the invalid_key flag, which makes the Mistral chat path stop instead of
// falling back.
RequestRefusal invalid_key(std::string_view service) {
  return {true, fmt::format("The stored {} API key is invalid: it holds a line break or another "
                            "control character. Store the key again.",
                            service)};
}

platform::HttpRequest post(std::string url, std::vector<platform::HttpHeader> headers,
                           std::string body) {
  return {"POST", std::move(url), std::move(headers), std::move(body)};
}

}  // namespace

std::string mistral_chat_body(std::string_view model_id, const std::vector<ChatMessage>& messages,
                              std::optional<float> temperature, bool stream) {
  ipc::Json body = ipc::Json::object();
  body["model"] = model_id;
  body["messages"] = message_list(messages);
  // A plain 0.7F widened to double would be written as 0.699999988079071, hence the separate
  // conversion for floats.
  body["temperature"] = ipc::json_float(temperature.value_or(kDefaultTemperature));
  body["max_tokens"] = kMaxTokens;
  body["stream"] = stream;
  return ipc::to_compact(body);
}

std::string ollama_chat_body(std::string_view model, const std::vector<ChatMessage>& messages,
                             std::optional<float> temperature, bool stream) {
  ipc::Json options = ipc::Json::object();
  // Left out when the caller gives none, so the server's own setting applies; the Mistral body
  // sends 0.7 in that case.
  if (temperature) options["temperature"] = ipc::json_float(*temperature);
  options["num_predict"] = kMaxTokens;
  ipc::Json body = ipc::Json::object();
  body["model"] = model;
  body["messages"] = message_list(messages);
  // Written even when false, because Ollama streams its chat replies by default. It belongs at the
  // top level, not among the options.
  body["stream"] = stream;
  body["options"] = std::move(options);
  return ipc::to_compact(body);
}

std::optional<std::string> ollama_key(const std::optional<std::string>& configured) {
  std::optional<std::string> key = configured;
  // A stored key replaces the configured one before the emptiness test, so an empty stored key
  // would yield no key at all and not bring the configured one back.
  if (auto stored = secret_get(entry_name(KeyService::Ollama))) key = std::move(*stored);
  if (key && key->empty()) return std::nullopt;
  return key;
}

std::expected<std::vector<platform::HttpHeader>, RequestRefusal> ollama_headers(
    const std::optional<std::string>& key, std::string_view url) {
  std::vector<platform::HttpHeader> headers{{"Content-Type", "application/json"}};
  if (!key) return headers;
  // Tested before the address, so a malformed key fails the request even where it would not have
  // been sent.
  if (!platform::is_header_value_safe(*key)) return std::unexpected(invalid_key("Ollama"));
  // Over plain http to another machine the key would travel in the clear: the request goes
  // without it, and a server that needs it says so.
  if (platform::secret_may_travel_to(url)) headers.push_back({"Authorization", "Bearer " + *key});
  return headers;
}

std::expected<platform::HttpRequest, RequestRefusal> ollama_request(
    const std::optional<std::string>& key, std::string url, std::string body) {
  // The headers depend on the address, so they must be built before url is moved into the request.
  auto headers = ollama_headers(key, url);
  if (!headers) return std::unexpected(headers.error());
  return post(std::move(url), std::move(*headers), std::move(body));
}

// The invalid-key text is a full sentence with its own advice and stands alone; other refusals get
// the caller's prefix, which is joined without a separator.
std::string refusal_text(const RequestRefusal& refusal, std::string_view send_failed) {
  if (refusal.invalid_key) return refusal.text;
  return std::string(send_failed) + refusal.text;
}

std::expected<void, RequestRefusal> key_may_travel(std::string_view service, std::string_view key,
                                                   std::string_view url) {
  // The key's form comes first: a key that fails both tests is reported as invalid, the case that
  // ends a chat turn, and not as a refused address, which lets it fall back.
  if (!platform::is_header_value_safe(key)) return std::unexpected(invalid_key(service));
  if (!platform::secret_may_travel_to(url))
    return std::unexpected(RequestRefusal{
        false, fmt::format("Refused to send the {} API key to {}: keys travel only over https or "
                           "to this machine",
                           service, url)});
  return {};
}

std::expected<platform::HttpRequest, RequestRefusal> mistral_request(const std::string& key,
                                                                     std::string body) {
  std::string url = mistral_api_base() + "/chat/completions";
  // Runs while url is still intact; the move into the request comes only after the key is cleared
  // for that address.
  if (auto allowed = key_may_travel("Mistral", key, url); !allowed)
    return std::unexpected(allowed.error());
  return post(std::move(url),
              {{"Authorization", "Bearer " + key}, {"Content-Type", "application/json"}},
              std::move(body));
}

std::string chat_failed(int status, std::string_view body) {
  return fmt::format("Chat failed ({}): {}", platform::status_text(status), body);
}

// Shared by the strict parse of both services and by Ollama's read and decode failures, so these
// read alike to the caller.
std::string undecodable_body(std::string_view reason) {
  return fmt::format("error decoding response body: {}", reason);
}

}  // namespace hx::agent
