#pragma once
// Behaviour analysis: up to 50 running processes rated by simple rules on CPU use, memory use and
// where they were started from. Reads the shared snapshot and changes nothing.

#include <vector>

#include "modules/scanner/scanner_records.h"
#include "platform/clock.h"
#include "platform/system_handle.h"

namespace hx::scanner {

// One process's score, anomalies (stamped `now`), risk level and recommendations.
ProcessBehavior rate_process(const platform::ProcessInfo& process, platform::SystemTime now);

// The first 50 processes, in the snapshot's order, whose lower-case name holds neither "system"
// nor "svchost", each rated.
std::vector<ProcessBehavior> rate_processes(const std::vector<platform::ProcessInfo>& processes,
                                            platform::SystemTime now);

// rate_processes over the shared snapshot, under its lock, at the clock's time. Never fails.
std::vector<ProcessBehavior> analyze_process_behavior();

}  // namespace hx::scanner
