/*
 * Takes one instant, gathers the machine's figures, sends them to the model as a single prompt and
 * turns the reply into a Briefing. A failed chat ends the call with its error, while an oddly
 * shaped reply still succeeds because the reader has fall-back texts.
 */
#include "modules/agent/briefing.h"

#include <optional>
#include <utility>
#include <vector>

#include "modules/agent/agent_client.h"
#include "modules/agent/briefing_reply.h"
#include "modules/agent/briefing_telemetry.h"
#include "modules/agent/chat_completion.h"
#include "platform/clock.h"
#include "platform/time_text.h"

namespace hx::agent {
namespace {

constexpr float kBriefingTemperature = 0.8F;

}  // namespace

std::expected<Briefing, std::string> generate_halvo_briefing() {
  // Read once, so the prompt's time, the id and the written timestamp agree however long the model
  // takes: a start at 14:05:09 gives HB-140509.
  const platform::SystemTime start = platform::clock().now();
  const BriefingTelemetry telemetry = gather_briefing_telemetry(start);
  const std::vector<ChatMessage> messages{{"user", briefing_prompt(telemetry_text(telemetry))}};
  auto reply = agent_chat(messages, std::nullopt, kBriefingTemperature, agent_client());
  if (!reply) return std::unexpected(std::move(reply.error()));
  BriefingReply read = read_briefing_reply(reply->message.content);
  return Briefing{platform::to_local_text(start, "HB-%H%M%S"),
                  platform::to_local_text(start, "%Y-%m-%d %H:%M:%S"),
                  std::move(read.narrative),
                  std::move(read.headline),
                  std::move(read.mood),
                  telemetry.processes};
}

}  // namespace hx::agent
