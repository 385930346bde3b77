#pragma once
// Speech through ElevenLabs: a text made MP3 audio, answered as Base64, and the service's list of
// voices, each with the key read afresh from the credential store. Each call blocks its thread
// while the service answers; the commands run it on the blocking pool.

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "ipc/json.h"
#include "modules/agent/speech_requests.h"

namespace hx::agent {

// No limit on the whole exchange, so that a long narration still arrives; a service that does not
// connect, or sends nothing for the idle limit, is given up.
struct SpeechLimits {
  std::chrono::milliseconds connect{std::chrono::seconds(30)};
  std::chrono::seconds idle{120};
};

// The limits the commands use: the defaults, with the idle limit lowered to
// HALVORIX_ELEVENLABS_IDLE_SECONDS when that holds a whole number of seconds from 1 to 120, so
// that a test can wait out a silent service.
[[nodiscard]] SpeechLimits configured_speech_limits();

// The audio of `text` (sent exactly as given) in `voice_id` (the default voice when none) as
// standard Base64, or the style's failure text.
[[nodiscard]] std::expected<std::string, std::string> synthesize_speech(
    SpeechStyle style, const std::string& text, const std::optional<std::string>& voice_id,
    const SpeechLimits& limits = {});

// The service's voice list exactly as received, or "ElevenLabs API key not found", "Failed to
// fetch voices: ..." or "Failed to parse voices: ...".
[[nodiscard]] std::expected<ipc::Json, std::string> elevenlabs_voices(
    const SpeechLimits& limits = {});

}  // namespace hx::agent
