/*
 * Turns a text into Base64 audio and fetches the voice list over HTTP, returning each failure as
 * text for the caller to show. Both calls follow one path: read the key, build the request, open
 * the exchange, check the status, then read the body. A step that fails returns at once, so
 * without a key no request is built. No state is kept between calls: the key is read and the
 * client built again for each one.
 */
#include "modules/agent/speech.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/text/tool_text.h"
#include "core/text/unicode_text.h"
#include "modules/agent/api_keys.h"
#include "platform/base64.h"
#include "platform/http_client.h"
#include "platform/process_context.h"

namespace hx::agent {
namespace {

struct SpeechTexts {
  std::string_view missing_key;
  std::string_view status_prefix;  // then the status, "): " and the body
  std::string_view read_failed;
};

// The views point at string literals, so the returned texts stay valid for the life of the
// program.
constexpr SpeechTexts texts_of(SpeechStyle style) {
  if (style == SpeechStyle::Calm)
    return {"ElevenLabs API key not found. Add it in Settings.", "ElevenLabs API error (",
            "Failed to read audio response: "};
  return {"ElevenLabs API key not found. Add it in Settings to enable voice briefings.",
          "ElevenLabs error (", "Failed to read audio: "};
}

constexpr std::string_view kRequestFailed = "ElevenLabs API request failed: ";
constexpr std::string_view kVoicesFailed = "Failed to fetch voices: ";
constexpr std::string_view kVoicesUnreadable = "Failed to parse voices: ";

platform::HttpClient client_for(const SpeechLimits& limits) {
  platform::HttpClientOptions options;
  options.connect_timeout = limits.connect;
  options.idle_timeout = limits.idle;
  return platform::HttpClient(std::move(options));
}

// Every failure of the store is a missing key.
std::optional<std::string> elevenlabs_key() {
  auto key = secret_get(entry_name(KeyService::ElevenLabs));
  if (!key) return std::nullopt;
  return std::move(*key);
}

std::string joined(std::string_view prefix, std::string_view text) {
  std::string out(prefix);
  out += text;
  return out;
}

}  // namespace

SpeechLimits configured_speech_limits() {
  SpeechLimits limits;
  const auto text = platform::environment_value("HALVORIX_ELEVENLABS_IDLE_SECONDS");
  // The default idle limit is passed as the ceiling, so the variable can shorten the wait but
  // never lengthen it: "5" gives 5 seconds, while "300" leaves the 120 in place. A zero is turned
  // away separately by the test below.
  const auto seconds =
      core::plain_decimal(text.value_or(""), static_cast<std::uint64_t>(limits.idle.count()));
  if (seconds && *seconds > 0) limits.idle = std::chrono::seconds(*seconds);
  return limits;
}

std::expected<std::string, std::string> synthesize_speech(
    SpeechStyle style, const std::string& text, const std::optional<std::string>& voice_id,
    const SpeechLimits& limits) {
  const SpeechTexts texts = texts_of(style);
  auto key = elevenlabs_key();
  if (!key) return std::unexpected(std::string(texts.missing_key));
  // Only an absent voice falls back to the default; an empty string that is present counts as
  // given and is passed on.
  const std::string voice = voice_id.value_or(std::string(kDefaultVoiceId));
  auto request = speech_request(*key, voice, speech_body(style, text));
  if (!request) return std::unexpected(refusal_text(request.error(), kRequestFailed));
  auto exchange = client_for(limits).open(*request);
  if (!exchange) return std::unexpected(joined(kRequestFailed, exchange.error().description));
  // The status has to be checked before any audio is read, or the service's error body would be
  // encoded and returned as if it were sound.
  if (const int status = exchange->status(); !platform::is_success_status(status)) {
    // A body that cannot be read becomes an empty text here, so the caller still learns the
    // status. The bytes may be in any encoding, hence the lossy decoding before they join the
    // message.
    const std::string body = core::lossy_utf8(exchange->read_body().value_or(""));
    return std::unexpected(
        joined(texts.status_prefix, platform::status_text(status) + "): " + body));
  }
  // Each piece is encoded while the next arrives.
  platform::Base64Writer audio;
  // The announced length is only a hint that saves regrowing the buffer. It is capped because the
  // server chooses it, and a huge claim must not cause a huge allocation; without one, the writer
  // starts with nothing reserved.
  if (auto announced = exchange->announced_length())
    audio.reserve(std::min<std::uint64_t>(*announced, platform::kMaxHttpBody));
  auto read = exchange->read_each([&audio](std::string_view piece) { audio.append(piece); });
  // A stream that breaks off midway drops what was already encoded, so the caller gets complete
  // audio or an error.
  if (!read) return std::unexpected(joined(texts.read_failed, read.error().description));
  return std::move(audio).finish();
}

std::expected<ipc::Json, std::string> elevenlabs_voices(const SpeechLimits& limits) {
  auto key = elevenlabs_key();
  if (!key) return std::unexpected("ElevenLabs API key not found");
  auto request = voices_request(*key);
  if (!request) return std::unexpected(refusal_text(request.error(), kVoicesFailed));
  auto exchange = client_for(limits).open(*request);
  if (!exchange) return std::unexpected(joined(kVoicesFailed, exchange.error().description));
  // Unlike synthesis, a refused voice list reports the status alone and leaves the body unread.
  if (const int status = exchange->status(); !platform::is_success_status(status))
    return std::unexpected(joined(kVoicesFailed, platform::status_text(status)));
  auto body = exchange->read_body();
  // A body that fails to arrive carries the same prefix as one that is not valid JSON.
  if (!body) return std::unexpected(joined(kVoicesUnreadable, body.error().description));
  auto voices = ipc::parse_strict(*body);
  if (!voices) return std::unexpected(joined(kVoicesUnreadable, voices.error()));
  return std::move(*voices);
}

}  // namespace hx::agent
