/*
 * Runs one chat turn whose reply reaches the pages piece by piece. The turn is prepared first,
 * then a plan fixes the service, request and model name, and only then is the connection opened.
 * Lines read from it pass through a reader that both pushes each piece and gathers the full text.
 * That text is recorded in the session before the end event goes out; any failure returns early
 * with its message.
 */
#include "modules/agent/chat_stream.h"

#include <utility>
#include <vector>

#include "ipc/encode.h"
#include "modules/agent/api_keys.h"
#include "modules/agent/chat_requests.h"
#include "modules/agent/chat_session.h"
#include "modules/agent/chat_turn.h"
#include "modules/agent/model_names.h"
#include "modules/agent/model_reply.h"
#include "modules/agent/page_events.h"
#include "modules/agent/stream_pieces.h"

namespace hx::agent {
namespace {

constexpr float kStreamTemperature = 0.7F;

enum class Service { Mistral, Ollama };

struct StreamPlan {
  platform::HttpRequest request;
  Service service = Service::Ollama;
  std::string model;  // as the events name it: Mistral's model id, or the Ollama model name
};

std::expected<StreamPlan, std::string> plan_stream(const PreparedTurn& turn) {
  // The stored Mistral key chooses the service for the whole turn.
  const bool mistral = secret_get(entry_name(KeyService::Mistral)).has_value();
  // One snapshot, so the default model, key and base address all come from the same state of the
  // configuration.
  const OllamaConfig config = turn.pair.config->snapshot();
  const std::string name = pick_agent_model(turn.model, config.default_model);
  if (mistral) {
    std::string id = mistral_model_id(name);
    auto request = mistral_request(read_mistral_key().value_or(""),
                                   mistral_chat_body(id, turn.messages, kStreamTemperature, true));
    if (!request) return std::unexpected(request.error().text);
    // `id` may be moved only here, after the body has been built from it.
    return StreamPlan{std::move(*request), Service::Mistral, std::move(id)};
  }
  auto request =
      ollama_request(ollama_key(config.api_key), ollama_api_base_of(config.base_url) + "/chat",
                     ollama_chat_body(name, turn.messages, kStreamTemperature, true));
  if (!request) return std::unexpected(request.error().text);
  return StreamPlan{std::move(*request), Service::Ollama, name};
}

// Reads the lines of one chunk in order, pushing each piece as soon as its line is read.
class ReplyReader {
 public:
  explicit ReplyReader(const StreamPlan& plan) : plan_(plan) {}

  void read(const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
      if (line.empty()) continue;
      const StreamPiece piece =
          plan_.service == Service::Mistral ? read_mistral_line(line) : read_ollama_line(line);
      // Content is handled before the stop flag, so a piece that carries both still gets its text
      // out.
      if (piece.content) {
        reply_ += *piece.content;
        agent_stream_emit(kStreamEvent, StreamChunk{*piece.content, piece.done, plan_.model});
      }
      // Ends only this batch: its remaining lines are skipped, while a further call would read its
      // own lines from the start.
      if (piece.stop) return;
    }
  }

  // Empties the reader, so call it once, after the last read.
  std::string take_reply() { return std::move(reply_); }

 private:
  // A reference, so the plan must outlive the reader; run_stream's caller holds it throughout.
  const StreamPlan& plan_;
  std::string reply_;
};

std::expected<std::string, std::string> run_stream(const platform::HttpClient& client,
                                                   const StreamPlan& plan) {
  auto exchange = client.open(plan.request);
  if (!exchange) return std::unexpected(exchange.error().description);
  // An error status brings no stream to parse, so its body goes into the message instead.
  if (!platform::is_success_status(exchange->status()))
    return std::unexpected(chat_failed(exchange->status(), failed_reply_body(*exchange)));
  ReplyReader reader(plan);
  auto read = read_stream_lines(
      *exchange,
      "Stream error: ", [&reader](const std::vector<std::string>& lines) { reader.read(lines); });
  // A stream that breaks midway yields only the error: the text gathered so far is dropped, though
  // the pages have already received those pieces.
  if (!read) return std::unexpected(std::move(read.error()));
  return reader.take_reply();
}

}  // namespace

void agent_stream_emit(std::string_view event, const StreamChunk& chunk) {
  emit_to_pages(event, ipc::encode(chunk));
}

std::expected<std::string, std::string> stream_agent_chat(const std::string& message,
                                                          const std::optional<std::string>& model) {
  auto turn = prepare_turn(message, model);
  if (!turn) return std::unexpected(turn.error());
  auto plan = plan_stream(*turn);
  if (!plan) return std::unexpected(plan.error());
  auto reply = run_stream(turn->pair.client->http, *plan);
  if (!reply) return std::unexpected(reply.error());
  // A session closed while the reply streamed keeps nothing of it; the reply still stands.
  (void)append_to_session(ChatMessage{"assistant", *reply});
  // Sent after the append, so a page that answers this event by reading the session finds the
  // reply there, if a session is still held.
  agent_stream_emit(kStreamDoneEvent, StreamChunk{"", true, plan->model});
  return std::move(*reply);
}

}  // namespace hx::agent
