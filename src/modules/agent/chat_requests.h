#pragma once
// The requests of a chat turn: the two services' addresses, bodies and headers, and the rules a
// key obeys before it goes into a header: only over https or to this machine's loopback, and
// never when it holds a line break or another control character.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/agent/agent_records.h"
#include "platform/http_client.h"

namespace hx::agent {

// {"model","messages","temperature","max_tokens":4096,"stream"}, compact; 0.7 when the caller
// gives no temperature.
std::string mistral_chat_body(std::string_view model_id, const std::vector<ChatMessage>& messages,
                              std::optional<float> temperature, bool stream);
// {"model","messages","stream","options":{"temperature","num_predict":4096}}, compact; the
// temperature left out when the caller gives none.
std::string ollama_chat_body(std::string_view model, const std::vector<ChatMessage>& messages,
                             std::optional<float> temperature, bool stream);

// The Ollama key a request may carry: the stored one when the credential store yields one (even
// an empty one), else `configured`; nothing when that is empty.
[[nodiscard]] std::optional<std::string> ollama_key(const std::optional<std::string>& configured);

// Why a request was not built.
struct RequestRefusal {
  bool invalid_key = false;  // the key holds a control character; every other refusal is false
  std::string text;
};

// The refusal as the caller shows it: an unfit key in its own words, any other refusal as a request
// that could not be sent, after the caller's prefix for that.
std::string refusal_text(const RequestRefusal& refusal, std::string_view send_failed);

// Whether `key` may go into a header of a request to `url`: refused when it holds a control
// character ("The stored <service> API key is invalid: ...") or when the address may not carry it.
[[nodiscard]] std::expected<void, RequestRefusal> key_may_travel(std::string_view service,
                                                                 std::string_view key,
                                                                 std::string_view url);

// Content-Type, and Authorization with the key when there is one and `url` may carry it.
[[nodiscard]] std::expected<std::vector<platform::HttpHeader>, RequestRefusal> ollama_headers(
    const std::optional<std::string>& key, std::string_view url);

// POST `url` with the headers of ollama_headers.
[[nodiscard]] std::expected<platform::HttpRequest, RequestRefusal> ollama_request(
    const std::optional<std::string>& key, std::string url, std::string body);
// POST to the Mistral base's "/chat/completions" with the key; refused when the key is invalid or
// the address may not carry it.
[[nodiscard]] std::expected<platform::HttpRequest, RequestRefusal> mistral_request(
    const std::string& key, std::string body);

// "Chat failed (401 Unauthorized): " and the body.
std::string chat_failed(int status, std::string_view body);
// The words for a body that is no answer of the expected shape.
std::string undecodable_body(std::string_view reason);

}  // namespace hx::agent
