#pragma once
// The streamed chat turn: one service for the whole turn (Mistral while a Mistral key is stored,
// else the configured Ollama server, no fallback between them), each piece of the reply pushed
// to the pages as "agent-stream" the moment its line is read, and "agent-stream-done" once the
// whole reply is recorded. A failed turn pushes no end event.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "modules/agent/agent_records.h"

namespace hx::agent {

inline constexpr std::string_view kStreamEvent = "agent-stream";
inline constexpr std::string_view kStreamDoneEvent = "agent-stream-done";

// Pushes one event to every page; a failure to push is not the caller's concern.
void agent_stream_emit(std::string_view event, const StreamChunk& chunk);

// The whole reply, or "Failed to get or create session", the client's description of a failed
// exchange, "Chat failed (...): body" or "Stream error: ...". Blocks its thread while the reply
// streams, which may take minutes.
[[nodiscard]] std::expected<std::string, std::string> stream_agent_chat(
    const std::string& message, const std::optional<std::string>& model);

}  // namespace hx::agent
