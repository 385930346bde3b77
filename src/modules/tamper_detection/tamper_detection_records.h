/*
 * Defines the values that the store holds and the commands hand out, with little behaviour of
 * their own. HX_ENUM pairs each enumerator with its text, and each HX_RECORD names all the fields
 * of the struct above it in their order, so a changed field has to be changed in both places. The
 * checks and detectors are long-lived and updated in place. Alerts and events are appended as
 * things happen, and the dashboard is computed anew for each request.
 */
#pragma once
// The records and enumerations of tamper detection, as its commands answer them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/json.h"
#include "ipc/schema.h"
#include "platform/clock.h"

namespace hx::tamper_detection {

using platform::SystemTime;

HX_ENUM(IntegrityCheckType, (FileHash, "FileHash"), (DirectoryHash, "DirectoryHash"),
        (RegistryKey, "RegistryKey"), (SystemFile, "SystemFile"),
        (CriticalProcess, "CriticalProcess"));
// Modified and Missing count as violations and can raise an alert. AccessDenied and Unknown do
// not.
HX_ENUM(IntegrityStatus, (Valid, "Valid"), (Modified, "Modified"), (Missing, "Missing"),
        (AccessDenied, "AccessDenied"), (Unknown, "Unknown"));

// The id must be unique: find_check takes the first match, and the baseline manifests are stored
// under it.
struct IntegrityCheck {
  std::string id;
  std::string name;
  std::string target_path;  // a Windows path, or a process name
  IntegrityCheckType check_type{};
  std::string expected_hash;  // the baseline digest; empty until a capture or the first run
  std::optional<SystemTime> last_check;  // none until the target is first read
  // Stays Unknown until a run records an outcome or a baseline is taken.
  IntegrityStatus status = IntegrityStatus::Unknown;
  std::uint64_t check_interval = 0;  // seconds; configuration only, nothing schedules checks
  bool enabled = true;
  bool emulated = false;  // the target is read on the emulated Windows host; set when listed
  std::optional<std::string> read_failure;  // why the target could not be read when last tried
};
HX_RECORD(IntegrityCheck, id, name, target_path, check_type, expected_hash, last_check, status,
          check_interval, enabled, emulated, read_failure);

HX_ENUM(DetectorType, (FileSystemActivity, "FileSystemActivity"),
        (NetworkTraffic, "NetworkTraffic"), (ProcessBehavior, "ProcessBehavior"),
        (SystemLoad, "SystemLoad"), (MemoryUsage, "MemoryUsage"), (LoginAttempts, "LoginAttempts"));
HX_ENUM(DetectorStatus, (Learning, "Learning"), (Active, "Active"), (Alert, "Alert"),
        (Disabled, "Disabled"));

// Scored only while enabled; a disabled detector keeps its last status.
struct AnomalyDetector {
  std::string id;
  std::string name;
  DetectorType detector_type{};
  std::string target;
  // The score has to be strictly above this. The built-in detectors use 2.0 to 3.0, so a score of
  // 3.5 passes each of them and 1.2 none.
  float threshold = 0;
  // While this is empty the score is 0, and no random number is drawn.
  std::vector<float> baseline_values;
  // Kept when the detector turns Active again, so it tells of the latest detection even after the
  // alert state is over.
  std::optional<SystemTime> last_detection;  // none until it raises an alert
  // The first scoring replaces Learning with Active or Alert.
  DetectorStatus status = DetectorStatus::Learning;
  float sensitivity = 0;
  bool enabled = true;
};
HX_RECORD(AnomalyDetector, id, name, detector_type, target, threshold, baseline_values,
          last_detection, status, sensitivity, enabled);

HX_ENUM(TamperAlertType, (IntegrityViolation, "IntegrityViolation"),
        (AnomalyDetected, "AnomalyDetected"), (SecureBootFailure, "SecureBootFailure"),
        (UnauthorizedAccess, "UnauthorizedAccess"), (SuspiciousActivity, "SuspiciousActivity"));
HX_ENUM(TamperSeverity, (Low, "Low"), (Medium, "Medium"), (High, "High"), (Critical, "Critical"));

// raise_alert sets the id and timestamp and overwrites whatever the caller put there. The other
// fields are the caller's to fill.
struct TamperAlert {
  std::string id;
  SystemTime timestamp;
  TamperAlertType alert_type{};
  TamperSeverity severity{};
  std::string description;
  std::string affected_resource;
  // An integrity alert holds at most 51 lines: 50 changes and the line that counts the rest.
  std::vector<std::string> detected_changes;
  std::vector<std::string> recommended_actions;
  bool resolved = false;
  // Set together with resolved, so it has a value only for a resolved alert.
  std::optional<SystemTime> resolved_at;
};
HX_RECORD(TamperAlert, id, timestamp, alert_type, severity, description, affected_resource,
          detected_changes, recommended_actions, resolved, resolved_at);

HX_ENUM(TamperEventType, (IntegrityCheckPassed, "IntegrityCheckPassed"),
        (IntegrityCheckFailed, "IntegrityCheckFailed"), (AnomalyDetected, "AnomalyDetected"),
        (BaselineUpdated, "BaselineUpdated"), (SecureBootVerified, "SecureBootVerified"),
        (TamperAlertCreated, "TamperAlertCreated"), (TamperAlertResolved, "TamperAlertResolved"));
HX_ENUM(TamperEventSeverity, (Info, "Info"), (Warning, "Warning"), (Error, "Error"),
        (Critical, "Critical"));

// append_event fills this struct by position, so the order of the fields matters: two strings such
// as id and description would swap without an error.
struct TamperEvent {
  std::string id;
  SystemTime timestamp;
  TamperEventType event_type{};
  std::string description;
  ipc::Json details;  // always an object, keys in the order they were added
  TamperEventSeverity severity{};
};
HX_RECORD(TamperEvent, id, timestamp, event_type, description, details, severity);

HX_ENUM(SecureBootState, (Enabled, "Enabled"), (Disabled, "Disabled"), (Compromised, "Compromised"),
        (Unknown, "Unknown"));

// Also filled by position when the secure-boot record is built.
struct BootMeasurement {
  // Must be 0 to 7, the range for which the store has a description.
  std::uint32_t pcr_index = 0;
  std::string measurement;
  std::string description;
  // When the record was built, not when the firmware took the measurement.
  SystemTime timestamp;
};
HX_RECORD(BootMeasurement, pcr_index, measurement, description, timestamp);

// Filled from the firmware's answers when the store's state is built; last_verification is that
// moment.
struct SecureBootInfo {
  bool enabled = false;
  bool secure_boot_supported = false;
  bool measured_boot = false;
  bool tpm_present = false;
  std::optional<std::string> tpm_version;
  std::vector<BootMeasurement> boot_measurements;
  SystemTime last_verification;
  // Remains Unknown when the firmware has no Secure Boot variable.
  SecureBootState status = SecureBootState::Unknown;
};
HX_RECORD(SecureBootInfo, enabled, secure_boot_supported, measured_boot, tpm_present, tpm_version,
          boot_measurements, last_verification, status);

struct TamperDashboard {
  std::uint64_t integrity_checks_total = 0;
  // Counts only Valid, so a check that has not run yet is in the total but not here.
  std::uint64_t integrity_checks_passing = 0;
  std::uint64_t anomaly_detectors_active = 0;
  std::uint64_t anomaly_detectors_alerting = 0;
  // Counts the alerts still kept, so the store's cap is its upper limit.
  std::uint64_t tamper_alerts_total = 0;
  std::uint64_t tamper_alerts_unresolved = 0;
  bool secure_boot_enabled = false;
  bool system_baseline_valid = false;
  std::uint64_t recent_events = 0;
};
HX_RECORD(TamperDashboard, integrity_checks_total, integrity_checks_passing,
          anomaly_detectors_active, anomaly_detectors_alerting, tamper_alerts_total,
          tamper_alerts_unresolved, secure_boot_enabled, system_baseline_valid, recent_events);

}  // namespace hx::tamper_detection
