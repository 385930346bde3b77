#pragma once
// The assistant's one chat completion: the whole reply at once, from Mistral's API while a
// Mistral key is stored, and from the configured Ollama server otherwise or whenever the Mistral
// attempt fails, with the same messages.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "modules/agent/agent_client.h"
#include "modules/agent/agent_records.h"

namespace hx::agent {

// Sends `messages` as they are (the session is not touched). After a Mistral failure the Ollama
// server is asked instead, and when it fails too the text names both reasons, "Mistral: " and
// Mistral's, then "; Ollama: " and Ollama's; a stored Mistral key that cannot go into a header
// fails the turn at once with a text saying so. Blocks its thread while the services answer.
[[nodiscard]] std::expected<ChatResponse, std::string> agent_chat(
    const std::vector<ChatMessage>& messages, const std::optional<std::string>& model,
    std::optional<float> temperature, const AgentPair& pair);

}  // namespace hx::agent
