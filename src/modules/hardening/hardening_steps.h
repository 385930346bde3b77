#pragma once
// The hardening wizard's checklist.

#include <vector>

#include "modules/hardening/hardening_records.h"

namespace hx::hardening {

// The eight steps; the first five are completed while their module switch is on.
std::vector<HardeningStep> get_hardening_steps();

}  // namespace hx::hardening
