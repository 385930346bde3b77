/*
 * Sends one image and a prompt to the Mistral API, passing the answer to the pages in pieces while
 * gathering it whole for the caller. The key and the image are checked before a request is built,
 * and the status before anything is read as a stream. From there read_stream hands each batch of
 * lines to read_lines, which both extends the answer and pushes the piece. The closing chunk is
 * sent by the outer function, because only there is the stream known to have ended without
 * failure.
 */
#include "modules/agent/pixtral_stream.h"

#include <utility>
#include <vector>

#include "core/text/unicode_text.h"
#include "ipc/encode.h"
#include "modules/agent/agent_client.h"
#include "modules/agent/api_keys.h"
#include "modules/agent/model_reply.h"
#include "modules/agent/page_events.h"
#include "modules/agent/stream_pieces.h"
#include "modules/agent/vision_requests.h"

namespace hx::agent {
namespace {

constexpr std::string_view kDefaultPrompt =
    "You are a cybersecurity forensic analyst. Analyze this image for security-relevant "
    "information. Look for: suspicious processes, network connections, error messages, malware "
    "indicators, configuration issues, exposed credentials, suspicious URLs, or any security "
    "anomalies. Provide a detailed security assessment.";
constexpr float kPixtralTemperature = 0.3F;
constexpr std::string_view kStreamError = "Pixtral stream error: ";

void push(std::string content, bool done) {
  emit_to_pages(kPixtralStreamEvent, ipc::encode(VisionStreamChunk{std::move(content), done}));
}

void read_lines(const std::vector<std::string>& lines, std::string& answer) {
  for (const auto& line : lines) {
    auto content = read_pixtral_line(line);
    // Lines that yield no content are passed over, adding nothing to the answer and sending no
    // event.
    if (!content) continue;
    // The append must come before the push, which moves the text out of `content`.
    answer += *content;
    push(std::move(*content), false);
  }
}

std::expected<std::string, std::string> read_stream(platform::HttpExchange& exchange) {
  std::string answer;
  auto read = read_stream_lines(
      exchange, kStreamError,
      [&answer](const std::vector<std::string>& lines) { read_lines(lines, answer); });
  // The text gathered so far is dropped here; the caller gets only the failure.
  if (!read) return std::unexpected(std::move(read.error()));
  return answer;
}

}  // namespace

std::expected<std::string, std::string> analyze_image_with_pixtral(
    const std::string& image_base64, const std::optional<std::string>& prompt) {
  auto key = read_mistral_key();
  if (!key) return std::unexpected("Mistral API key required for Pixtral vision analysis");
  auto url = image_data_url(image_base64);
  if (!url) return std::unexpected(std::move(url.error()));
  constexpr std::string_view kRequestFailed = "Pixtral API request failed: ";
  // Only an absent prompt is replaced by the default question; an empty one is sent as given.
  auto request = mistral_request(*key, vision_body(prompt.value_or(std::string(kDefaultPrompt)),
                                                   *url, kPixtralTemperature, true));
  if (!request) return std::unexpected(refusal_text(request.error(), kRequestFailed));
  const AgentPair pair = agent_client();
  auto exchange = pair.client->http.open(*request);
  if (!exchange) return std::unexpected(std::string(kRequestFailed) + exchange.error().description);
  if (const int status = exchange->status(); !platform::is_success_status(status)) {
    // A failure's body is read whole rather than as stream lines. Its bytes need not be valid
    // UTF-8, so they are converted before they become part of the error text.
    const std::string body = core::lossy_utf8(failed_reply_body(*exchange));
    return std::unexpected("Pixtral API error (" + platform::status_text(status) + "): " + body);
  }
  auto answer = read_stream(*exchange);
  if (!answer) return answer;
  push("", true);
  return answer;
}

}  // namespace hx::agent
