#pragma once
// The anomaly detectors and a detection pass over them; the tamper alerts and events.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "modules/tamper_detection/tamper_detection_records.h"

namespace hx::tamper_detection {

std::vector<AnomalyDetector> get_anomaly_detectors();

// Scores every enabled detector; one whose score is above its threshold turns Alert and raises
// an alert, the others turn Active. Answers the ids of the detectors now in Alert.
std::vector<std::string> perform_anomaly_detection();

// A detector's score: 0 without baseline samples, else 3.5 for one draw in twenty from the
// random source and 1.2 otherwise.
float anomaly_score(const AnomalyDetector& detector);

std::vector<TamperAlert> get_tamper_alerts();
// "Tamper alert <id> not found" for an unknown id.
[[nodiscard]] std::expected<void, std::string> resolve_tamper_alert(const std::string& alert_id);

// At most `limit` events (100 when none, and never more than are kept), newest first.
std::vector<TamperEvent> get_tamper_events(std::optional<std::uint64_t> limit);

}  // namespace hx::tamper_detection
