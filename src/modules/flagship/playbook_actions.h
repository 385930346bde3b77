#pragma once
// The single actions of a playbook against a trimmed target: carried out, or previewed.

#include <string>
#include <string_view>

#include "modules/flagship/flagship_records.h"

namespace hx::flagship {

// Success and message of one action; a name without a handler is acknowledged.
[[nodiscard]] CommandOutcome carry_out_action(std::string_view action, const std::string& target);

// Whether the action changes records of the emulated Windows host: an address is blocked by a
// rule of netsh's firewall and a startup item removed from reg's registry, so these do when that
// host answers netsh or reg. Ended processes and quarantined files are always this computer's.
[[nodiscard]] bool acts_on_emulated_host(std::string_view action);

// Feasibility and detail of one action; nothing changes.
ActionPreview preview_action(std::string_view action, const std::string& target);

}  // namespace hx::flagship
