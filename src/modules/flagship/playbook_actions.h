#pragma once
// The single actions of a playbook against a trimmed target: carried out, or previewed.

#include <string>
#include <string_view>

#include "modules/flagship/flagship_records.h"

namespace hx::flagship {

// Success and message of one action; a name without a handler is acknowledged.
[[nodiscard]] CommandOutcome carry_out_action(std::string_view action, const std::string& target);

// Feasibility and detail of one action; nothing changes.
ActionPreview preview_action(std::string_view action, const std::string& target);

}  // namespace hx::flagship
