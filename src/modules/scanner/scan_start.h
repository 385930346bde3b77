#pragma once
// Starting a file scan: a new record, and a thread of its own that the command does not wait for.

#include <expected>
#include <string>
#include <vector>

#include "modules/scanner/scanner_records.h"

namespace hx::scanner {

// Cancels a running scan and starts a quick, full or other scan. When no thread can be started
// the new scan is marked "stopped" and the answer is "Failed to start scan thread: " and why.
[[nodiscard]] std::expected<ScanStatus, std::string> start_scan(std::string scan_type);

// The same for the given folders; an empty list fails with "No target paths provided", a path
// holding a NUL character with "Target path contains a NUL character: " and the path, and a path
// that is no folder a scan can walk with "Cannot scan " and the path and why; each changes
// nothing.
[[nodiscard]] std::expected<ScanStatus, std::string> start_custom_scan(
    std::vector<std::string> target_paths);

}  // namespace hx::scanner
