/*
 * Builds the ElevenLabs requests but sends nothing. Both builders go through keyed, which asks
 * whether the key may go to the finished address before it copies the key into a header. For
 * speech, the caller makes the JSON with speech_body first and passes it in with the key and the
 * voice. The voice is escaped on the way into the path, so it cannot add segments or a query of
 * its own.
 */
#include "modules/agent/speech_requests.h"

#include <utility>

#include "ipc/json.h"
#include "modules/agent/service_bases.h"

namespace hx::agent {
namespace {

struct VoiceSettings {
  float stability;
  float similarity_boost;
  float style;
};

constexpr VoiceSettings settings_of(SpeechStyle style) {
  return style == SpeechStyle::Calm ? VoiceSettings{0.5F, 0.75F, 0.3F}
                                    : VoiceSettings{0.65F, 0.8F, 0.45F};
}

// Takes an unsigned char so that bytes from 0x80 up compare as large values and fall outside every
// range.
bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '~';
}

std::expected<platform::HttpRequest, RequestRefusal> keyed(std::string method, std::string url,
                                                           std::string_view key,
                                                           std::vector<platform::HttpHeader> more,
                                                           std::string body) {
  // The check sees the whole address, base included, since the environment can change the base. It
  // must come before the moves below, which empty the url.
  if (auto allowed = key_may_travel("ElevenLabs", key, url); !allowed)
    return std::unexpected(allowed.error());
  std::vector<platform::HttpHeader> headers{{"xi-api-key", std::string(key)}};
  for (auto& header : more) headers.push_back(std::move(header));
  return platform::HttpRequest{std::move(method), std::move(url), std::move(headers),
                               std::move(body)};
}

}  // namespace

std::string voice_path_segment(std::string_view voice) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string segment;
  for (const char byte : voice) {
    // Where char is signed, a byte of 0x80 or more would be negative and the shift below would
    // index before the start of kHex.
    const auto c = static_cast<unsigned char>(byte);
    if (is_unreserved(c)) {
      segment.push_back(byte);
    } else {
      // The high four bits give the first digit and the low four the second: "." is 0x2E, so "a.b"
      // becomes "a%2Eb".
      segment += {'%', kHex[c >> 4], kHex[c & 0xF]};
    }
  }
  return segment;
}

std::string speech_body(SpeechStyle style, std::string_view text) {
  const VoiceSettings values = settings_of(style);
  ipc::Json settings = ipc::Json::object();
  // The settings are handed to json_float as floats. Widened to double, 0.3F would become
  // 0.30000001192092896.
  settings["stability"] = ipc::json_float(values.stability);
  settings["similarity_boost"] = ipc::json_float(values.similarity_boost);
  settings["style"] = ipc::json_float(values.style);
  settings["use_speaker_boost"] = true;
  ipc::Json body = ipc::Json::object();
  body["text"] = text;
  body["model_id"] = "eleven_multilingual_v2";
  body["voice_settings"] = std::move(settings);
  return ipc::to_compact(body);
}

std::expected<platform::HttpRequest, RequestRefusal> speech_request(std::string_view key,
                                                                    std::string_view voice,
                                                                    std::string body) {
  return keyed("POST", elevenlabs_api_base() + "/v1/text-to-speech/" + voice_path_segment(voice),
               key, {{"Content-Type", "application/json"}, {"Accept", "audio/mpeg"}},
               std::move(body));
}

std::expected<platform::HttpRequest, RequestRefusal> voices_request(std::string_view key) {
  // No extra headers and no body: the key header is all this request adds.
  return keyed("GET", elevenlabs_api_base() + "/v1/voices", key, {}, {});
}

}  // namespace hx::agent
