#pragma once
// The investigation dossier: the vision model lists what one image shows as findings, the program
// numbers, dates and rates them, and the language model writes HALVO's briefing about them. Three
// "dossier-progress" events mark the way; a failure ends the sequence where it happened.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "modules/agent/agent_records.h"

namespace hx::agent {

inline constexpr std::string_view kDossierProgressEvent = "dossier-progress";

// The dossier, or "Mistral API key required for investigation dossier", the image check's
// refusal, "Pixtral request failed: ...", "Pixtral error (...): body" or "Failed to parse Pixtral
// response: ...", or the failure of a reply past the size limit. A briefing that cannot be had
// otherwise leaves a fixed narrative in the dossier. Blocks its thread while the two services
// answer.
[[nodiscard]] std::expected<InvestigationDossier, std::string> build_investigation_dossier(
    const std::string& image_base64, const std::optional<std::string>& context);

}  // namespace hx::agent
