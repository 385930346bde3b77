#include "modules/scanner/scanner_commands.h"

#include <string>
#include <vector>

#include "ipc/registry.h"
#include "modules/scanner/advanced_scan.h"
#include "modules/scanner/config_checks.h"
#include "modules/scanner/memory_forensics.h"
#include "modules/scanner/process_behavior.h"
#include "modules/scanner/quarantine.h"
#include "modules/scanner/scan_start.h"
#include "modules/scanner/scan_state.h"
#include "modules/scanner/yara_file_scan.h"
#include "modules/scanner/yara_rules.h"

namespace hx::scanner {

void register_scanner_commands(ipc::Registry& registry) {
  using ipc::Mode;
  using Ids = std::vector<std::string>;
  registry.add("start_scan", Mode::Sync, {"scanType"}, &start_scan);
  registry.add("start_custom_scan", Mode::Sync, {"targetPaths"}, &start_custom_scan);
  registry.add("get_scan_status", Mode::SyncByDispatcher, {"scanId"},
               [](std::string scan_id) { return get_scan_status(scan_id); });
  registry.add("stop_scan", Mode::Sync, {"scanId"},
               [](std::string scan_id) { return stop_scan(scan_id); });
  registry.add("get_scan_results", Mode::Sync, {"scanId"},
               [](std::string scan_id) { return get_scan_results_store(scan_id); });
  registry.add("quarantine_threats", Mode::Sync, {"threatIds"},
               [](Ids threat_ids) { return quarantine_threats(threat_ids); });
  registry.add("add_yara_rule", Mode::SyncByDispatcher, {"rule"}, &add_yara_rule);
  registry.add("initialize_yara_rules", Mode::SyncByDispatcher, {}, &initialize_yara_rules);
  registry.add("get_yara_rules", Mode::SyncByDispatcher, {}, &get_yara_rules);
  registry.add("scan_with_yara", Mode::Async, {"filePaths"}, &scan_files_with_yara);
  registry.add("scan_memory_forensics", Mode::Async, {}, &scan_process_memory);
  registry.add("analyze_behavioral_patterns", Mode::Async, {}, &analyze_process_behavior);
  registry.add("perform_advanced_scan", Mode::Async, {"scanType", "targetPaths"},
               &perform_advanced_scan);
  registry.add("get_vulnerabilities", Mode::Sync, {}, &get_vulnerabilities);
  registry.add("scan_vulnerabilities", Mode::Sync, {}, &scan_vulnerabilities);
}

}  // namespace hx::scanner
