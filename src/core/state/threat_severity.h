#pragma once
// The shared four-step severity of activity entries, alerts and findings.

#include <array>
#include <string_view>
#include <utility>

#include "ipc/schema.h"

namespace hx::core {

HX_ENUM(ThreatSeverity, (Low, "low"), (Medium, "medium"), (High, "high"), (Critical, "critical"));

}  // namespace hx::core
