#pragma once
// The language model's answers to the two fixed security questions, read into data: an analysis
// in JSON, and a list of recommendations as a JSON array or as plain lines.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "modules/agent/agent_records.h"

namespace hx::agent {

// The 21-line question about `context`, which stands unchanged as its fourth line.
std::string security_analysis_prompt(std::string_view context);

// The reply, trimmed and out of its code fence, read as one SecurityAnalysis (an object or an
// array in field order); else "Failed to parse AI response. Raw response: " and the trimmed reply.
[[nodiscard]] std::expected<SecurityAnalysis, std::string> read_security_analysis(
    std::string_view reply);

// The recommendations in the reply: its JSON array of texts when it holds one from its first "["
// to its last "]", else its non-empty lines unchanged; a reply without any "[" gives its non-empty
// lines with their leading numbering (numerals, ".", "-" and blanks) taken off.
std::vector<std::string> read_recommendations(std::string_view reply);

}  // namespace hx::agent
