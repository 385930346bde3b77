#pragma once
// The user's chat turn in the current session, whole (chat_with_agent) or streamed to the pages
// as it arrives (chat_with_agent_stream). Both prepare the turn the same way: a session when none
// is held, the folder intent applied, the user text appended, the conversation copied.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "modules/agent/agent_client.h"
#include "modules/agent/agent_records.h"

namespace hx::agent {

struct PreparedTurn {
  AgentPair pair;
  std::vector<ChatMessage> messages;  // the whole conversation, the new user text last
  std::string model;                  // the model the turn asks for
};

// Fails with "Failed to get or create session" when the session went away before the user text
// could be appended.
[[nodiscard]] std::expected<PreparedTurn, std::string> prepare_turn(
    const std::string& message, const std::optional<std::string>& model);

// The reply's text once it is recorded in the session (when one is still held).
[[nodiscard]] std::expected<std::string, std::string> chat_with_agent(
    const std::string& message, const std::optional<std::string>& model);

}  // namespace hx::agent
