#include "modules/scanner/scan_start.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

#include "modules/scanner/scan_state.h"
#include "modules/scanner/scan_targets.h"
#include "modules/scanner/scan_thread.h"
#include "modules/scanner/scan_worker.h"

namespace hx::scanner {
namespace {

// The thread's exception boundary: a scan that fails ends as stopped, and the process lives on.
void run_guarded(const std::function<void(std::string)>& body, const std::string& scan_id) {
  try {
    body(scan_id);
  } catch (...) {
    try {
      (void)stop_scan(scan_id);  // false: a newer scan holds the record and runs on
    } catch (...) {
      // Nothing is left to tell; the page sees the scan as it was.
    }
  }
}

std::expected<ScanStatus, std::string> launch(std::string scan_type,
                                              std::function<void(std::string)> body) {
  ScanStatus status = install_new_scan(std::move(scan_type));
  try {
    start_scan_thread([body = std::move(body), id = status.id] { run_guarded(body, id); });
  } catch (const std::exception& e) {
    // Nothing would ever move the scan on from "counting".
    (void)stop_scan(status.id);  // the scan was installed just above
    return std::unexpected(std::string("Failed to start scan thread: ") + e.what());
  }
  return status;
}

}  // namespace

std::expected<ScanStatus, std::string> start_scan(std::string scan_type) {
  std::string type = scan_type;
  return launch(std::move(type), [scan_type = std::move(scan_type)](std::string id) {
    scan_worker(scan_type, std::move(id));
  });
}

std::expected<ScanStatus, std::string> start_custom_scan(std::vector<std::string> target_paths) {
  if (target_paths.empty()) return std::unexpected("No target paths provided");
  // The system reads a path only up to its first NUL, so such a path would stand for another,
  // shorter one: the scan, and a later quarantine, would act on a place nobody named.
  auto with_nul = std::ranges::find_if(
      target_paths, [](const std::string& path) { return path.find('\0') != std::string::npos; });
  if (with_nul != target_paths.end())
    return std::unexpected("Target path contains a NUL character: " + *with_nul);
  if (auto walkable = check_custom_targets(target_paths); !walkable)
    return std::unexpected(std::move(walkable.error()));
  return launch("custom", [paths = std::move(target_paths)](std::string id) {
    custom_scan_worker(paths, std::move(id));
  });
}

}  // namespace hx::scanner
