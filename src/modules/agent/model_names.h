#pragma once
// The rules that keep every model the assistant configures or chooses inside the Mistral family,
// and the names of those models at the Mistral API.

#include <optional>
#include <string>
#include <string_view>

#include "modules/agent/agent_records.h"

namespace hx::agent {

inline constexpr std::string_view kDefaultModel = "mistral-large-3:675b";
inline constexpr std::string_view kFastModel = "ministral:8b";
inline constexpr std::string_view kDeepModel = "mistral-large-3:675b";

// True when the name, lower-cased, contains mistral, mixtral, ministral, codestral, devstral or
// pixtral.
bool is_mistral_family(std::string_view model);

// The requested model when it is of the family, else the configured one when it is, else the
// default model.
std::string pick_agent_model(const std::optional<std::string>& requested,
                             std::string_view configured);

// Keeps the three models of a configuration inside the family: the default first, then the fast
// and deep models falling back to the new default.
void normalize_agent_models(OllamaConfig& config);

// The Mistral API's model id for a model name ("open-mixtral-8x7b" for any mixtral, ...).
std::string mistral_model_id(std::string_view model);

}  // namespace hx::agent
