/*
 * Puts two fixed questions to the model through agent_chat and hands the reply's text to the
 * readers for these answers. A failed completion is returned before any reading. After that the
 * two differ: an analysis that can't be read is a failure, while recommendations come back as a
 * list whatever the reply's form.
 */
#include "modules/agent/security_analysis.h"

#include <utility>

#include "modules/agent/agent_client.h"
#include "modules/agent/chat_completion.h"
#include "modules/agent/security_replies.h"

namespace hx::agent {
namespace {

constexpr float kAnalysisTemperature = 0.3F;
constexpr float kRecommendationTemperature = 0.5F;

}  // namespace

std::expected<SecurityAnalysis, std::string> analyze_security(const std::string& context) {
  // Fetched once, so that the deep model's name and the completion come from the same pair even if
  // the shared one is replaced meanwhile.
  const AgentPair pair = agent_client();
  const std::vector<ChatMessage> messages{
      {"system", "You are a cybersecurity expert. Always respond with valid JSON."},
      {"user", security_analysis_prompt(context)}};
  auto reply = agent_chat(messages, pair.config->snapshot().deep_model, kAnalysisTemperature, pair);
  if (!reply) return std::unexpected(std::move(reply.error()));
  return read_security_analysis(reply->message.content);
}

std::expected<std::vector<std::string>, std::string> get_security_recommendations() {
  const std::vector<ChatMessage> messages{
      {"system", "You are a cybersecurity expert. Provide actionable security recommendations."},
      {"user",
       "Provide 5 practical security recommendations for a typical Windows user. Be specific and "
       "actionable. Format as a JSON array of strings."}};
  // No model is named here, which leaves the choice to agent_chat.
  auto reply = agent_chat(messages, std::nullopt, kRecommendationTemperature, agent_client());
  if (!reply) return std::unexpected(std::move(reply.error()));
  return read_recommendations(reply->message.content);
}

}  // namespace hx::agent
