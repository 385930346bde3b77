/*
 * Answers the secure-boot record and a set of counts, both taken through the store's read access
 * and returned by value. The dashboard's figures come from a single read, so they all describe the
 * same moment.
 */
#include "modules/tamper_detection/tamper_dashboard.h"

#include <algorithm>

#include "modules/tamper_detection/tamper_store.h"

namespace hx::tamper_detection {
namespace {

// Caps a number and not a list: 3 stored events are reported as 3, and 25 as 10.
constexpr std::uint64_t kRecentEvents = 10;

template <class Records, class Test>
std::uint64_t count(const Records& records, Test test) {
  return static_cast<std::uint64_t>(std::ranges::count_if(records, test));
}

}  // namespace

SecureBootInfo get_secure_boot_status() {
  return tamper_store().read([](const TamperState& state) { return state.secure_boot; });
}

// Active goes by the enabled flag and alerting by the status, so one detector can count in both
// or, when disabled in Alert, only in the second.
TamperDashboard get_tamper_detection_dashboard() {
  return tamper_store().read([](const TamperState& state) {
    const auto& checks = state.integrity_checks;
    const auto& detectors = state.anomaly_detectors;
    return TamperDashboard{
        .integrity_checks_total = checks.size(),
        .integrity_checks_passing =
            count(checks, [](const auto& c) { return c.status == IntegrityStatus::Valid; }),
        .anomaly_detectors_active = count(detectors, [](const auto& d) { return d.enabled; }),
        .anomaly_detectors_alerting =
            count(detectors, [](const auto& d) { return d.status == DetectorStatus::Alert; }),
        .tamper_alerts_total = state.alerts.size(),
        .tamper_alerts_unresolved = count(state.alerts, [](const auto& a) { return !a.resolved; }),
        .secure_boot_enabled = state.secure_boot.enabled,
        .system_baseline_valid = state.baseline.valid,
        .recent_events = std::min<std::uint64_t>(state.events.size(), kRecentEvents),
    };
  });
}

}  // namespace hx::tamper_detection
