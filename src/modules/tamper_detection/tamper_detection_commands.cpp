#include "modules/tamper_detection/tamper_detection_commands.h"

#include <cstdint>
#include <optional>
#include <string>

#include "ipc/bounded.h"
#include "ipc/deferred.h"
#include "ipc/registry.h"
#include "modules/tamper_detection/anomaly_detection.h"
#include "modules/tamper_detection/integrity_checks.h"
#include "modules/tamper_detection/tamper_dashboard.h"

namespace hx::tamper_detection {
namespace {

// An id is looked up, never kept, but a failure text carries it back.
using Id = ipc::Bounded<std::string, 4096>;

}  // namespace

// Running a check and capturing the baseline hash files, so they wait on the blocking pool; the
// others only read or change the store and answer at once.
void register_tamper_detection_commands(ipc::Registry& registry) {
  using ipc::Mode;
  using ipc::on_blocking_pool;
  registry.add("get_integrity_checks", Mode::Sync, {}, &get_integrity_checks);
  registry.add("run_integrity_check", Mode::Async, {"checkId"},
               [](Id id) { return on_blocking_pool([id] { return run_integrity_check(id); }); });
  registry.add("capture_system_baseline", Mode::Async, {},
               [] { return on_blocking_pool([] { capture_system_baseline(); }); });
  registry.add("get_anomaly_detectors", Mode::Sync, {}, &get_anomaly_detectors);
  registry.add("perform_anomaly_detection", Mode::Sync, {}, &perform_anomaly_detection);
  registry.add("get_tamper_alerts", Mode::Sync, {}, &get_tamper_alerts);
  registry.add("resolve_tamper_alert", Mode::Sync, {"alertId"},
               [](Id id) { return resolve_tamper_alert(id); });
  registry.add("get_tamper_events", Mode::Sync, {"limit"},
               [](std::optional<std::uint64_t> limit) { return get_tamper_events(limit); });
  registry.add("get_secure_boot_status", Mode::Sync, {}, &get_secure_boot_status);
  registry.add("get_tamper_detection_dashboard", Mode::Sync, {}, &get_tamper_detection_dashboard);
}

}  // namespace hx::tamper_detection
