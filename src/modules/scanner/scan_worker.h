#pragma once
// The bodies of the scan threads: pick the targets, count their files, then examine each file.

#include <filesystem>
#include <string>
#include <vector>

namespace hx::scanner {

// A quick, full or other scan (see scan_targets).
void scan_worker(std::string scan_type, std::string scan_id);

// A scan of the given folders that exist.
void custom_scan_worker(std::vector<std::string> target_paths, std::string scan_id);

// The passes over the targets, ending at once when the scan is stopped or replaced.
void run_scan(const std::vector<std::filesystem::path>& targets, const std::string& scan_id);

}  // namespace hx::scanner
