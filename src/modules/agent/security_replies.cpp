/*
 * Builds the analysis question and reads the model's replies, which may not keep to the format
 * asked for. read_security_analysis is strict: the JSON must parse and decode as a whole, or the
 * reply comes back inside the failure text. read_recommendations is lenient: it tries an array
 * first and falls back to lines, so it has no failure and may answer an empty list. Both work on
 * views of the reply and copy the text only into their results.
 */
#include "modules/agent/security_replies.h"

#include <optional>
#include <utility>

#include "core/text/unicode_text.h"
#include "ipc/decode.h"
#include "ipc/json.h"
#include "modules/agent/model_reply.h"
#include "platform/ascii_text.h"

namespace hx::agent {
namespace {

// The lines between line feeds (a carriage return before one belongs to the break), the empty
// ones left out.
std::vector<std::string_view> non_empty_lines(std::string_view text) {
  std::vector<std::string_view> lines = platform::text_lines(
      text, {.carriage_return = platform::CarriageReturn::DroppedBeforeLineFeed});
  // Only lines of length zero go; a line of blanks stays.
  std::erase_if(lines, [](std::string_view line) { return line.empty(); });
  return lines;
}

// Used to strip list numbers: "1. Update Windows" loses "1", "." and the blank, leaving "Update
// Windows". The first other character, such as a tab or "*", ends the run.
bool is_numbering(char32_t c) {
  return core::is_unicode_numeric(c) || c == U'.' || c == U'-' || c == U' ';
}

// From the first "[" to the last "]" (to the end without one); nothing without a "[", or when
// the last "]" stands before the first "[".
std::optional<std::string_view> array_candidate(std::string_view reply) {
  const std::size_t open = reply.find('[');
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = reply.rfind(']');
  if (close == std::string_view::npos) return reply.substr(open);
  // An empty view is not the same as no value. It sends read_recommendations down the JSON path,
  // where empty text fails to parse and the lines are returned unchanged; no value would have
  // their numbering stripped.
  if (close < open) return std::string_view{};
  // In the reply `Here: ["a"] ok` the brackets stand at 6 and 10, so 5 characters are taken:
  // `["a"]`.
  return reply.substr(open, close - open + 1);
}

}  // namespace

std::string security_analysis_prompt(std::string_view context) {
  std::string prompt =
      "You are a cybersecurity expert AI assistant. Analyze the following security context and "
      "provide a detailed security analysis.\n\nContext:\n";
  prompt += context;
  prompt +=
      "\n\nProvide your analysis in the following JSON format:\n"
      "{\n"
      "    \"summary\": \"Brief summary of the security situation\",\n"
      "    \"risk_level\": \"low|medium|high|critical\",\n"
      "    \"recommendations\": [\"recommendation 1\", \"recommendation 2\", ...],\n"
      "    \"threats_detected\": [\n"
      "        {\n"
      "            \"name\": \"Threat name\",\n"
      "            \"severity\": \"low|medium|high|critical\",\n"
      "            \"description\": \"Description of the threat\",\n"
      "            \"remediation\": \"How to fix/mitigate\"\n"
      "        }\n"
      "    ]\n"
      "}\n"
      "\n"
      "Respond ONLY with the JSON, no other text.";
  return prompt;
}

std::expected<SecurityAnalysis, std::string> read_security_analysis(std::string_view reply) {
  // Kept apart from the unfenced text so that the failure message quotes the reply with its
  // fences.
  const std::string_view raw = core::trim_unicode_space(reply);
  auto document = ipc::parse_strict(strip_code_fences(raw, FenceRule::WhenFenced));
  if (document) {
    // Valid JSON that doesn't fit the record falls through to the same failure as text that is no
    // JSON.
    if (auto analysis = ipc::decode<SecurityAnalysis>(*document)) return std::move(*analysis);
  }
  return std::unexpected("Failed to parse AI response. Raw response: " + std::string(raw));
}

std::vector<std::string> read_recommendations(std::string_view reply) {
  reply = core::trim_unicode_space(reply);
  std::vector<std::string> texts;
  const auto candidate = reply.starts_with('[') ? std::optional(reply) : array_candidate(reply);
  if (!candidate) {
    for (std::string_view line : non_empty_lines(reply))
      texts.emplace_back(core::skip_leading(line, &is_numbering));
    return texts;
  }
  if (auto document = ipc::parse_strict(*candidate)) {
    if (auto list = ipc::decode<std::vector<std::string>>(*document)) return std::move(*list);
  }
  // Reached when the candidate fails to parse or to decode. The reply "1. Use [MFA]" has the
  // candidate "[MFA]", which is no JSON, so the line is returned with its "1. " in place.
  for (std::string_view line : non_empty_lines(reply)) texts.emplace_back(line);
  return texts;
}

}  // namespace hx::agent
