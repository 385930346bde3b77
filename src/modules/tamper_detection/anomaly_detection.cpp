/*
 * Scores the stored detectors and turns high scores into alerts, and reads back or resolves the
 * alerts and events that have gathered. Apart from the scoring itself, the public functions work
 * inside one with() call on the shared store and hand back copies, so a caller holds nothing that
 * points into it. A pass goes from the score to the detector's status and, above the threshold, to
 * an alert and its event. Those land in the same lists that resolving and listing use.
 */
#include "modules/tamper_detection/anomaly_detection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include <fmt/format.h>

#include "modules/tamper_detection/tamper_store.h"
#include "platform/random.h"
#include "platform/time_text.h"

namespace hx::tamper_detection {
namespace {

constexpr std::uint64_t kDefaultEventLimit = 100;

// A uniform fraction in [0, 1) with 24 bits of resolution.
double random_fraction() {
  std::array<std::byte, 4> bytes{};
  platform::random_source().fill(bytes);
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data(), sizeof value);
  // Dropping the low 8 bits leaves 24, which a double holds exactly. The largest draw, 0xFFFFFFFF,
  // becomes 16777215 and ends just below 1, so 1 itself is never reached.
  return static_cast<double>(value >> 8) * 0x1p-24;
}

// Leaves the alert's id and timestamp unset, since raise_alert fills in both. A score of 3.5 is
// shown as "3.50".
void raise_anomaly(TamperState& state, const AnomalyDetector& detector, float score) {
  const std::string shown = fmt::format("{:.2f}", score);
  TamperAlert alert;
  alert.alert_type = TamperAlertType::AnomalyDetected;
  alert.severity = TamperSeverity::Medium;
  alert.description = "Anomaly detected by " + detector.name + ": score " + shown;
  alert.affected_resource = detector.target;
  alert.detected_changes = {"Anomaly score: " + shown};
  alert.recommended_actions = {"Investigate the anomaly source", "Review recent system changes",
                               "Update baseline if legitimate"};
  raise_alert(state, std::move(alert));
}

void evaluate(TamperState& state, AnomalyDetector& detector) {
  const float score = anomaly_score(detector);
  // Strictly above: a score equal to the threshold leaves the detector Active. With a threshold of
  // 3.0, 3.5 alerts and 1.2 does not.
  if (score > detector.threshold) {
    detector.status = DetectorStatus::Alert;
    detector.last_detection = platform::clock().now();
    // The previous status is not consulted, so a detector that stays above its threshold raises a
    // new alert on each pass.
    raise_anomaly(state, detector, score);
  } else {
    detector.status = DetectorStatus::Active;
  }
}

}  // namespace

float anomaly_score(const AnomalyDetector& detector) {
  if (detector.baseline_values.empty()) return 0.0f;
  return random_fraction() < 0.05 ? 3.5f : 1.2f;
}

std::vector<AnomalyDetector> get_anomaly_detectors() {
  return tamper_store().with([](TamperState& state) { return state.anomaly_detectors; });
}

std::vector<std::string> perform_anomaly_detection() {
  return tamper_store().with([](TamperState& state) {
    std::vector<std::string> alerting;
    for (auto& detector : state.anomaly_detectors) {
      if (detector.enabled) evaluate(state, detector);
      // Tested for disabled detectors too: they are not scored and keep their status, so one
      // disabled while in Alert is still listed.
      if (detector.status == DetectorStatus::Alert) alerting.push_back(detector.id);
    }
    return alerting;
  });
}

std::vector<TamperAlert> get_tamper_alerts() {
  return tamper_store().with([](TamperState& state) {
    return std::vector<TamperAlert>(state.alerts.begin(), state.alerts.end());
  });
}

std::expected<void, std::string> resolve_tamper_alert(const std::string& alert_id) {
  return tamper_store().with([&](TamperState& state) -> std::expected<void, std::string> {
    // An alert that the store's cap has already pushed out is not found either.
    auto alert = std::ranges::find(state.alerts, alert_id, &TamperAlert::id);
    if (alert == state.alerts.end())
      return std::unexpected("Tamper alert " + alert_id + " not found");
    const auto now = platform::clock().now();
    alert->resolved = true;
    alert->resolved_at = now;
    ipc::Json details = ipc::Json::object();
    details["alert_id"] = alert->id;
    details["resolution_time"] = platform::to_rfc3339_offset(now);
    append_event(state, TamperEventType::TamperAlertResolved,
                 "Tamper alert resolved: " + alert->description, TamperEventSeverity::Info,
                 std::move(details));
    return {};
  });
}

std::vector<TamperEvent> get_tamper_events(std::optional<std::uint64_t> limit) {
  auto events = tamper_store().with([](TamperState& state) {
    return std::vector<TamperEvent>(state.events.begin(), state.events.end());
  });
  // Sorts the copy, after the store has been released. Events with equal timestamps stay in the
  // order they were appended.
  std::ranges::stable_sort(events, std::greater<>{}, &TamperEvent::timestamp);
  // A limit of 0 gives an empty list. Capping first keeps the later narrowing to size_t from
  // cutting off a huge limit.
  const auto keep = std::min<std::uint64_t>(limit.value_or(kDefaultEventLimit), kMaxTamperEvents);
  if (events.size() > keep) events.resize(static_cast<std::size_t>(keep));
  return events;
}

}  // namespace hx::tamper_detection
