#pragma once
// The requests of the ElevenLabs speech service: the synthesis of a text in one of two voice
// settings, and the list of voices.

#include <expected>
#include <string>
#include <string_view>

#include "modules/agent/chat_requests.h"
#include "platform/http_client.h"

namespace hx::agent {

// text_to_speech speaks calmly, narrate_dossier more expressively.
enum class SpeechStyle { Calm, Expressive };

// The voice used when the caller names none.
inline constexpr std::string_view kDefaultVoiceId = "5cVNuMBWdU6DJjJJdH0A";

// The voice id as one path segment: every byte but A-Z a-z 0-9 "-" "_" "~" written %XX, the dot
// included, since the HTTP client folds "." and ".." segments.
std::string voice_path_segment(std::string_view voice);

// {"text","model_id":"eleven_multilingual_v2","voice_settings":{"stability","similarity_boost",
// "style","use_speaker_boost":true}}, compact, the text as it was given.
std::string speech_body(SpeechStyle style, std::string_view text);

// POST to the base's "/v1/text-to-speech/" and the voice, with "xi-api-key", "Content-Type" and
// "Accept: audio/mpeg"; refused as key_may_travel refuses.
[[nodiscard]] std::expected<platform::HttpRequest, RequestRefusal> speech_request(
    std::string_view key, std::string_view voice, std::string body);
// GET the base's "/v1/voices" with "xi-api-key".
[[nodiscard]] std::expected<platform::HttpRequest, RequestRefusal> voices_request(
    std::string_view key);

}  // namespace hx::agent
