/*
 * Runs one scan from start to end on its own thread: every target is counted before the first is
 * examined, then the record is completed. The scan id is the only link to the record, and it is
 * asked about between steps so that a stopped or replaced scan ends early.
 */
#include "modules/scanner/scan_worker.h"

#include <cstdint>

#include "modules/scanner/scan_state.h"
#include "modules/scanner/scan_targets.h"
#include "modules/scanner/scan_walk.h"

namespace hx::scanner {

void scan_worker(std::string scan_type, std::string scan_id) {
  run_scan(scan_targets(scan_type), scan_id);
}

void custom_scan_worker(std::vector<std::string> target_paths, std::string scan_id) {
  run_scan(custom_scan_targets(target_paths), scan_id);
}

void run_scan(const std::vector<std::filesystem::path>& targets, const std::string& scan_id) {
  std::uint64_t total = 0;
  for (const auto& target : targets) {
    if (scan_should_stop(scan_id)) return;
    total += count_files(target, scan_id);
  }
  // A stop during the counting pass leaves the record as the stop left it.
  if (scan_should_stop(scan_id) || !end_counting_pass(scan_id, total)) return;
  for (std::uint32_t index = 0; index < targets.size(); ++index) {
    if (scan_should_stop(scan_id)) return;
    // The index leads each threat's sort key, so threats stand in the order of `targets`.
    scan_directory(targets[index], scan_id, index);
  }
  complete_scan(scan_id);
}

}  // namespace hx::scanner
