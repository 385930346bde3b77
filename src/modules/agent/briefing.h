#pragma once
// The persona briefing: HALVO's short status report on the machine, asked of the language model
// afresh on every call. Nothing is kept, and the chat session is not touched.

#include <expected>
#include <string>

#include "modules/agent/agent_records.h"

namespace hx::agent {

// Takes the instant, reads the machine, asks agent_chat (one user message, the default model,
// temperature 0.8) and answers its reply as a Briefing, or agent_chat's failure text unchanged.
// Blocks its thread while the tool runs and the model answers.
[[nodiscard]] std::expected<Briefing, std::string> generate_halvo_briefing();

}  // namespace hx::agent
