#include "modules/agent/chat_turn.h"

#include "modules/agent/chat_completion.h"
#include "modules/agent/chat_session.h"
#include "modules/agent/folder_intent.h"
#include "modules/agent/model_names.h"

namespace hx::agent {
namespace {

constexpr float kChatTemperature = 0.7F;

}  // namespace

std::expected<PreparedTurn, std::string> prepare_turn(const std::string& message,
                                                      const std::optional<std::string>& model) {
  AgentPair pair = agent_client();
  if (!current_agent_session()) create_agent_session(model);
  // The folder is read with no lock held; a cleared session meanwhile fails the turn below.
  std::string text = user_turn_text(message);
  auto turn = append_to_session(ChatMessage{"user", std::move(text)});
  if (!turn) return std::unexpected("Failed to get or create session");
  std::string chosen = pick_agent_model(model ? model : turn->model, turn->model);
  return PreparedTurn{std::move(pair), std::move(turn->messages), std::move(chosen)};
}

std::expected<std::string, std::string> chat_with_agent(const std::string& message,
                                                        const std::optional<std::string>& model) {
  auto turn = prepare_turn(message, model);
  if (!turn) return std::unexpected(turn.error());
  auto reply = agent_chat(turn->messages, turn->model, kChatTemperature, turn->pair);
  if (!reply) return std::unexpected(reply.error());
  // A session closed while the reply was awaited keeps nothing of it; the reply still stands.
  (void)append_to_session(reply->message);
  return reply->message.content;
}

}  // namespace hx::agent
