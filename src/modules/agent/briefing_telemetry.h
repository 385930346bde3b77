#pragma once
// The live figures a persona briefing is told from, and the prompt that wraps them.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace hx::agent {

struct BriefingTelemetry {
  std::string time;           // local "%I:%M %p"
  std::string date;           // local "%A, %B %e, %Y"
  double cpu_usage = 0;       // percent, the mean over the logical processors
  double memory_used_gb = 0;  // bytes / 2^30, though written "GB"
  double memory_total_gb = 0;
  std::uint64_t processes = 0;
  std::uint64_t established = 0;
  std::uint64_t listening = 0;
  std::string notable;  // the first 15 distinct process names in byte order, ", "-joined
};

// Reads the machine at `now`: processors, memory and processes twice without a pause (the second
// reading counts), and `netstat -an` under the tool time-out (0 and 0 when it cannot start or
// runs too long). Blocks its thread while the tool runs.
BriefingTelemetry gather_briefing_telemetry(platform::SystemTime now);

// Six lines, each ending in a line feed. A machine reporting no total memory is "0% used".
std::string telemetry_text(const BriefingTelemetry& telemetry);

// The persona's opening, two line feeds, the telemetry text, two line feeds, and what to write.
std::string briefing_prompt(std::string_view telemetry);

}  // namespace hx::agent
