#pragma once
// The one process-wide store of tamper detection, in memory only: created with the built-in
// checks and detectors and the firmware's secure-boot answer at the first tamper command, and
// gone when the process ends. One lock guards it; no file is read under it after the first use.

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "core/state/guarded.h"
#include "modules/tamper_detection/folder_manifest.h"
#include "modules/tamper_detection/tamper_detection_records.h"

namespace hx::platform {
struct FirmwareBoot;
}

namespace hx::tamper_detection {

struct SystemBaseline {
  bool valid = false;
  // Reference lists that nothing reads yet.
  std::vector<std::uint16_t> expected_ports{80, 443, 22};
  std::vector<std::string> expected_processes{"sshd", "httpd"};
};

// Alerts and events are kept newest up to these counts, the oldest giving way.
inline constexpr std::size_t kMaxTamperAlerts = 10'000;
inline constexpr std::size_t kMaxTamperEvents = 10'000;

struct TamperState {
  SecureBootInfo secure_boot;
  std::deque<TamperAlert> alerts;  // creation order
  SystemBaseline baseline;
  std::deque<TamperEvent> events;                            // recording order
  std::vector<IntegrityCheck> integrity_checks;              // insertion order, unique ids
  std::vector<AnomalyDetector> anomaly_detectors;            // insertion order, unique ids
  std::map<std::string, FolderManifest> baseline_manifests;  // by folder check id
};

// The built-in checks and detectors, everything stamped `now`, and the secure-boot record built
// from what the firmware answered.
TamperState new_tamper_state(SystemTime now, const platform::FirmwareBoot& firmware);

// The store, made at the first tamper command: the firmware is read then, once.
core::Guarded<TamperState>& tamper_store();

IntegrityCheck* find_check(TamperState& state, const std::string& id);

// Records an event now, with a new id, dropping the oldest beyond kMaxTamperEvents.
void append_event(TamperState& state, TamperEventType type, std::string description,
                  TamperEventSeverity severity, ipc::Json details);
// Appends `alert` (id and time are set here) and its "Tamper alert created" event, dropping the
// oldest alert beyond kMaxTamperAlerts.
void raise_alert(TamperState& state, TamperAlert alert);

}  // namespace hx::tamper_detection
