/*
 * Decides family membership by searching a lower-cased name for fixed marks, and builds the
 * fallback rules on that one test. normalize_agent_models runs each of the three configured names
 * through pick_agent_model, while mistral_model_id uses the same lowered matching to translate a
 * name without checking the family itself. The functions share no state, so they can be called in
 * any order.
 */
#include "modules/agent/model_names.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/text/unicode_text.h"

namespace hx::agent {
namespace {

constexpr std::array<std::string_view, 6> kFamilyMarks{"mistral",   "mixtral",  "ministral",
                                                       "codestral", "devstral", "pixtral"};

// Names come from JSON and are valid UTF-8; anything else keeps its bytes and is matched as it is.
std::string lowered_name(std::string_view text) {
  return core::is_valid_utf8(text) ? core::unicode_lower(text) : std::string(text);
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

bool is_mistral_family(std::string_view model) {
  const std::string lower = lowered_name(model);
  return std::ranges::any_of(kFamilyMarks,
                             [&](std::string_view mark) { return contains(lower, mark); });
}

std::string pick_agent_model(const std::optional<std::string>& requested,
                             std::string_view configured) {
  if (requested && is_mistral_family(*requested)) return *requested;
  if (is_mistral_family(configured)) return std::string(configured);
  return std::string(kDefaultModel);
}

void normalize_agent_models(OllamaConfig& config) {
  // The default has to be settled before the next two lines, which fall back to it. With default
  // "llama3" and fast "gemma", the default becomes "mistral-large-3:675b" and the fast model then
  // takes that same name, not kFastModel.
  config.default_model = pick_agent_model(config.default_model, kDefaultModel);
  config.fast_model = pick_agent_model(config.fast_model, config.default_model);
  config.deep_model = pick_agent_model(config.deep_model, config.default_model);
}

std::string mistral_model_id(std::string_view model) {
  const std::string lower = lowered_name(model);
  if (contains(lower, "mistral-large")) return "mistral-large-latest";
  // Both marks are needed here: "ministral:8b" gives "ministral-8b-latest", while a ministral of
  // another size matches none of the tests below and ends at the last line's
  // "mistral-large-latest".
  if (contains(lower, "ministral") && contains(lower, "8b")) return "ministral-8b-latest";
  if (contains(lower, "devstral")) return "devstral-small-latest";
  if (contains(lower, "pixtral")) return "pixtral-12b-2409";
  if (contains(lower, "codestral")) return "codestral-latest";
  if (contains(lower, "mixtral")) return "open-mixtral-8x7b";
  return "mistral-large-latest";
}

}  // namespace hx::agent
