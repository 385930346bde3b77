#pragma once
// The one conversation the assistant keeps in memory: its record, the system prompt it begins
// with, and the process-wide store that holds it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/agent/agent_records.h"

namespace hx::agent {

// The system message every session begins with: 28 lines joined by line feeds, none at the end.
extern const std::string_view kSystemPrompt;

// The most text a session keeps after its system prompt: the newest turns that fit, so a long
// conversation (or one large reply) is not sent again with every later message.
inline constexpr std::size_t kMaxSessionHistory = 1024 * 1024;

// A new session with the model pick_agent_model gives for `model` and the configured default;
// it replaces whatever session the store held.
AgentSession create_agent_session(const std::optional<std::string>& model);

// A copy of the current session, or nothing.
[[nodiscard]] std::optional<AgentSession> current_agent_session();

// What a turn takes from the session once its user message is in: the whole list and the
// session's model.
struct SessionTurn {
  std::vector<ChatMessage> messages;
  std::string model;
};

// Appends `message` to the current session under its lock and answers the list and model as
// they then are; nothing (and nothing appended) when no session is held. The session then keeps
// its history within kMaxSessionHistory.
[[nodiscard]] std::optional<SessionTurn> append_to_session(ChatMessage message);

// Drops the current session, then empties the shared client slot so that the next use reads the
// provider file and the key again.
void clear_agent_session();

}  // namespace hx::agent
