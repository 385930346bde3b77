#pragma once
// The hardening wizard's checklist.

#include <vector>

#include "modules/security_hardening/security_hardening_records.h"

namespace hx::security_hardening {

// The eight steps; the three that switch a module on are completed while its switch is on, the
// others never. The firewall step is marked emulated where netsh is the emulated host's.
std::vector<HardeningStep> get_hardening_steps();

}  // namespace hx::security_hardening
