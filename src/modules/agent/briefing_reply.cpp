/*
 * Strips the code fences from a model reply, parses the rest as JSON and picks three texts out of
 * it, each with its own fall-back.
 */
#include "modules/agent/briefing_reply.h"

#include <optional>

#include "ipc/json.h"
#include "modules/agent/model_reply.h"

namespace hx::agent {
namespace {

std::optional<std::string> string_member(const ipc::Json& value, std::string_view name) {
  if (!value.is_object()) return std::nullopt;
  const ipc::Json* found = nullptr;
  // Runs on past a match so that a later duplicate wins; the string test below then applies to
  // that last one only.
  for (const auto& [key, member] : value.items())
    if (key == name) found = &member;
  if (found == nullptr || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

BriefingReply read_briefing_reply(std::string_view content) {
  std::string cleaned(strip_code_fences(content, FenceRule::EveryEnd));
  auto value = ipc::parse_strict(cleaned);
  if (!value) return {"System Status Report", "calm", std::move(cleaned)};
  // JSON that is no object, such as a bare [1], also ends here: every member is missing, so the
  // narrative is the cleaned text itself.
  return {string_member(*value, "headline").value_or("Status Report"),
          string_member(*value, "mood").value_or("calm"),
          string_member(*value, "narrative").value_or(cleaned)};
}

}  // namespace hx::agent
