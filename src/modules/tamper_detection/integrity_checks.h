#pragma once
// The integrity checks: listing them, running one against its baseline, and capturing the
// baseline. Running and capturing hash their targets, so they wait on files: they take the
// store lock twice, once to read what to hash and once to record the outcome, and read nothing
// in between under it.

#include <expected>
#include <string>
#include <vector>

#include "modules/tamper_detection/tamper_detection_records.h"

namespace hx::tamper_detection {

std::vector<IntegrityCheck> get_integrity_checks();

// The check's new status; "Integrity check <id> not found" for an unknown id. A check without a
// reference takes its target's digest now as its first one and answers Valid.
[[nodiscard]] std::expected<IntegrityStatus, std::string> run_integrity_check(
    const std::string& check_id);

// Every enabled check whose target can be read takes its digest now as its expected hash and
// turns Valid (an accepted change included); one that cannot be read keeps its hash and status,
// and the capture's event names it with the reason. The baseline is marked captured.
void capture_system_baseline();

}  // namespace hx::tamper_detection
