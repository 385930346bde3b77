#pragma once
// Two fixed security questions put to the language model through the assistant's one-shot
// completion; the chat session is neither read nor changed. Each blocks its thread while the
// model answers.

#include <expected>
#include <string>
#include <vector>

#include "modules/agent/agent_records.h"

namespace hx::agent {

// The model's analysis of `context`, asked of the deep model at temperature 0.3; the completion's
// failure text unchanged, or "Failed to parse AI response. Raw response: ...".
[[nodiscard]] std::expected<SecurityAnalysis, std::string> analyze_security(
    const std::string& context);

// Five practical recommendations asked at temperature 0.5, as many as the reply yields; fails
// only with the completion's failure text.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> get_security_recommendations();

}  // namespace hx::agent
