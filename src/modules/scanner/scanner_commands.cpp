/*
 * Binds the scanner's command names to their handlers, each with a mode and the names of its
 * arguments. Handlers that take caller text receive it in size-limited types, and lists are turned
 * into plain strings before they go on to the scanner's functions. Work that may take long is
 * handed to the blocking pool with its own copy of the arguments.
 */
#include "modules/scanner/scanner_commands.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ipc/bounded.h"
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

namespace {

// What a caller hands the scan commands is read up to these sizes: a scan type, id or path of at
// most 4096 bytes, lists of at most 4096 of them. The scan record keeps its type and targets.
using Text = ipc::Bounded<std::string, 4096>;
using Texts = ipc::Bounded<std::vector<Text>, 4096>;

// Copies each element into an ordinary string. The limits allow 4096 texts of 4096 bytes, so one
// list holds at most 16 MiB of text.
std::vector<std::string> plain(const Texts& texts) {
  return {texts.begin(), texts.end()};
}

}  // namespace

// The names in braces stand in the order of the handler's parameters, so a change to one needs the
// same change to the other.
void register_scanner_commands(ipc::Registry& registry) {
  using ipc::Mode;
  registry.add("start_scan", Mode::Sync, {"scanType"},
               [](Text scan_type) { return start_scan(std::move(scan_type)); });
  registry.add("start_custom_scan", Mode::Sync, {"targetPaths"},
               [](Texts paths) { return start_custom_scan(plain(paths)); });
  registry.add("get_scan_status", Mode::SyncByDispatcher, {"scanId"},
               [](Text scan_id) { return get_scan_status(scan_id); });
  // Answers false, not an error, when the record holds no scan of that id; "any" stops whichever
  // scan it holds.
  registry.add("stop_scan", Mode::Sync, {"scanId"},
               [](Text scan_id) { return stop_scan(scan_id); });
  registry.add("get_scan_results", Mode::Sync, {"scanId"},
               [](Text scan_id) { return get_scan_results_store(scan_id); });
  // An empty list has a meaning of its own: quarantine_candidates takes it as every threat of the
  // current scan.
  registry.add("quarantine_threats", Mode::Sync, {"threatIds"},
               [](Texts threat_ids) { return quarantine_threats(plain(threat_ids)); });
  registry.add("add_yara_rule", Mode::SyncByDispatcher, {"rule"}, &add_yara_rule);
  registry.add("initialize_yara_rules", Mode::SyncByDispatcher, {}, &initialize_yara_rules);
  registry.add("get_yara_rules", Mode::SyncByDispatcher, {}, &get_yara_rules);
  // File scans wait for a scan slot and for the disk: on the blocking pool, never a task thread.
  registry.add("scan_with_yara", Mode::Async, {"filePaths"}, [](Texts file_paths) {
    // The closure owns its strings because it runs after this handler's parameters are gone. It is
    // mutable so that the list can be moved out, which leaves it good for a single run.
    return ipc::on_blocking_pool(
        [paths = plain(file_paths)]() mutable { return scan_files_with_yara(std::move(paths)); });
  });
  registry.add("scan_memory_forensics", Mode::Async, {}, &scan_process_memory);
  registry.add("analyze_behavioral_patterns", Mode::Async, {}, &analyze_process_behavior);
  registry.add("perform_advanced_scan", Mode::Async, {"scanType", "targetPaths"},
               [](Text type, std::optional<Texts> targets) {
                 // Stays without a value when the caller gives no targets, which keeps that case
                 // apart from an empty list.
                 std::optional<std::vector<std::string>> target_paths;
                 if (targets) target_paths = plain(*targets);
                 return ipc::on_blocking_pool([scan_type = std::string(std::move(type)),
                                               target_paths = std::move(target_paths)]() mutable {
                   return perform_advanced_scan(std::move(scan_type), std::move(target_paths));
                 });
               });
  registry.add("get_vulnerabilities", Mode::Sync, {}, &get_vulnerabilities);
  registry.add("scan_vulnerabilities", Mode::Sync, {}, &scan_vulnerabilities);
}

}  // namespace hx::scanner
