#include "modules/scanner/scanner_commands.h"

#include <cstdint>
#include <string>
#include <vector>

#include "modules/scanner/quarantine.h"
#include "modules/scanner/scan_start.h"
#include "modules/scanner/scan_state.h"

namespace hx::scanner {

void register_scanner_commands(ipc::Registry& registry) {
  using ipc::Mode;
  using Failure = std::string;

  registry.add("start_scan", Mode::Sync, {"scanType"},
               [](std::string scan_type) { return start_scan(std::move(scan_type)); });
  registry.add("start_custom_scan", Mode::Sync, {"targetPaths"},
               [](std::vector<std::string> target_paths) {
                 return start_custom_scan(std::move(target_paths));
               });
  registry.add("get_scan_status", Mode::SyncByDispatcher, {"scanId"},
               [](std::string scan_id) { return get_scan_status(scan_id); });
  registry.add("stop_scan", Mode::Sync, {"scanId"}, [](std::string scan_id) {
    return std::expected<bool, Failure>(stop_scan(scan_id));
  });
  registry.add("get_scan_results", Mode::Sync, {"scanId"},
               [](std::string scan_id) { return get_scan_results_store(scan_id); });
  registry.add("quarantine_threats", Mode::Sync, {"threatIds"},
               [](std::vector<std::string> threat_ids) { return quarantine_threats(threat_ids); });
}

}  // namespace hx::scanner
