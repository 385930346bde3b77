#pragma once
// Threat alerts of the application state.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/state/threat_severity.h"
#include "ipc/schema.h"
#include "platform/clock.h"

namespace hx::core {

struct ThreatAlert {
  std::string id;
  std::string title;
  std::string description;
  ThreatSeverity severity = ThreatSeverity::Low;
  std::string source;
  platform::SystemTime timestamp;
  bool resolved = false;
  double confidence = 0.0;
  std::optional<std::string> dedupe_key;  // alerts sharing a key are reported once
};
HX_RECORD(ThreatAlert, id, title, description, severity, source, timestamp, resolved, confidence,
          dedupe_key);

// The alerts to report, in list order: every alert without a key, and the first of each key.
std::vector<ThreatAlert> reported_alerts(const std::vector<ThreatAlert>& alerts);

}  // namespace hx::core
