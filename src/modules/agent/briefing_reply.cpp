#include "modules/agent/briefing_reply.h"

#include <optional>

#include "core/text/unicode_text.h"
#include "ipc/json.h"

namespace hx::agent {
namespace {

std::string_view without_leading(std::string_view text, std::string_view fence) {
  while (text.starts_with(fence)) text.remove_prefix(fence.size());
  return text;
}

std::string_view without_trailing(std::string_view text, std::string_view fence) {
  while (text.ends_with(fence)) text.remove_suffix(fence.size());
  return text;
}

std::optional<std::string> string_member(const ipc::Json& value, std::string_view name) {
  if (!value.is_object()) return std::nullopt;
  const ipc::Json* found = nullptr;
  for (const auto& [key, member] : value.items())
    if (key == name) found = &member;
  if (found == nullptr || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::string cleaned_briefing_reply(std::string_view content) {
  std::string_view text = core::trim_unicode_space(content);
  text = without_leading(without_leading(text, "```json"), "```");
  text = without_trailing(text, "```");
  return std::string(core::trim_unicode_space(text));
}

BriefingReply read_briefing_reply(std::string_view content) {
  std::string cleaned = cleaned_briefing_reply(content);
  auto value = ipc::parse_strict(cleaned);
  if (!value) return {"System Status Report", "calm", std::move(cleaned)};
  return {string_member(*value, "headline").value_or("Status Report"),
          string_member(*value, "mood").value_or("calm"),
          string_member(*value, "narrative").value_or(cleaned)};
}

}  // namespace hx::agent
