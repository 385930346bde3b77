#include "modules/scanner/scanner_commands.h"

#include <optional>
#include <string>
#include <vector>

#include "ipc/deferred.h"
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
  // File scans wait for a scan slot and for the disk: on the blocking pool, never a task thread.
  registry.add("scan_with_yara", Mode::Async, {"filePaths"}, [](std::vector<std::string> paths) {
    return ipc::on_blocking_pool(
        [paths = std::move(paths)]() mutable { return scan_files_with_yara(std::move(paths)); });
  });
  registry.add("scan_memory_forensics", Mode::Async, {}, &scan_process_memory);
  registry.add("analyze_behavioral_patterns", Mode::Async, {}, &analyze_process_behavior);
  registry.add("perform_advanced_scan", Mode::Async, {"scanType", "targetPaths"},
               [](std::string scan_type, std::optional<Ids> target_paths) {
                 return ipc::on_blocking_pool([scan_type = std::move(scan_type),
                                               target_paths = std::move(target_paths)]() mutable {
                   return perform_advanced_scan(std::move(scan_type), std::move(target_paths));
                 });
               });
  registry.add("get_vulnerabilities", Mode::Sync, {}, &get_vulnerabilities);
  registry.add("scan_vulnerabilities", Mode::Sync, {}, &scan_vulnerabilities);
}

}  // namespace hx::scanner
