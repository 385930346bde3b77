/*
 * Builds the process's one tamper state and gives the other code its access to it, along with the
 * helpers that find checks and append alerts and events. The first state combines the firmware's
 * secure-boot answers with the built-in checks and detectors. The helpers take a TamperState and
 * do no locking, so they are to be called from inside the store's with(). Raising an alert also
 * appends an event, and both lists drop their oldest entries at a fixed cap.
 */
#include "modules/tamper_detection/tamper_store.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "core/text/uuid.h"
#include "platform/secure_boot.h"

namespace hx::tamper_detection {
namespace {

// What TCG's PC client profile has the firmware measure into each boot PCR.
constexpr std::array<std::string_view, 8> kPcrDescriptions{
    "Firmware code (SRTM)",     "Firmware configuration",
    "Option ROM code",          "Option ROM configuration",
    "Boot manager code",        "Boot manager configuration and partition table",
    "Platform-specific events", "Secure Boot policy"};

// An absent variable gives unsupported, not enabled and Unknown. A disabled one gives supported,
// not enabled and Disabled.
SecureBootInfo secure_boot_record(SystemTime now, const platform::FirmwareBoot& firmware) {
  using platform::SecureBootVariable;
  SecureBootInfo info;
  info.last_verification = now;
  info.secure_boot_supported = firmware.secure_boot != SecureBootVariable::Absent;
  info.enabled = firmware.secure_boot == SecureBootVariable::Enabled;
  if (firmware.secure_boot == SecureBootVariable::Enabled) info.status = SecureBootState::Enabled;
  if (firmware.secure_boot == SecureBootVariable::Disabled) info.status = SecureBootState::Disabled;
  info.tpm_present = firmware.tpm_present;
  info.tpm_version = firmware.tpm_version;
  info.measured_boot = firmware.measured_boot;
  // The index must be 0 to 7: at() throws std::out_of_range for anything higher, and the state
  // would then not be built.
  for (const auto& pcr : firmware.measurements)
    info.boot_measurements.push_back(
        {pcr.index, pcr.digest, std::string(kPcrDescriptions.at(pcr.index)), now});
  return info;
}

// The checks start without a reference and with the status Unknown, so the first successful run or
// capture supplies the digest to compare with. The intervals are in seconds, 3600 being one hour.
std::vector<IntegrityCheck> builtin_checks() {
  using enum IntegrityCheckType;
  auto check = [](std::string id, std::string name, std::string target, IntegrityCheckType type,
                  std::uint64_t interval) {
    return IntegrityCheck{.id = std::move(id),
                          .name = std::move(name),
                          .target_path = std::move(target),
                          .check_type = type,
                          .check_interval = interval};
  };
  return {check("system32-integrity", "System32 Directory Integrity", "C:\\Windows\\System32",
                DirectoryHash, 3600),
          check("critical-process-integrity", "Critical Process Integrity", "lsass.exe",
                CriticalProcess, 300),
          check("boot-config-integrity", "Boot Configuration Integrity", "C:\\boot.ini", SystemFile,
                1800)};
}

// No baseline samples are set here, so anomaly_score answers 0 for these detectors until they have
// some.
std::vector<AnomalyDetector> builtin_detectors() {
  using enum DetectorType;
  auto detector = [](std::string id, std::string name, DetectorType type, std::string target,
                     float threshold, float sensitivity) {
    return AnomalyDetector{.id = std::move(id),
                           .name = std::move(name),
                           .detector_type = type,
                           .target = std::move(target),
                           .threshold = threshold,
                           .sensitivity = sensitivity};
  };
  return {detector("filesystem-anomaly", "File System Activity Monitor", FileSystemActivity, "/",
                   2.5f, 0.8f),
          detector("network-anomaly", "Network Traffic Monitor", NetworkTraffic, "all", 3.0f, 0.7f),
          detector("process-anomaly", "Process Behavior Monitor", ProcessBehavior, "system", 2.0f,
                   0.9f)};
}

// Drops from the front, where the oldest item is: with a cap of 3, adding d to a, b, c leaves b,
// c, d.
template <class T>
void append_capped(std::deque<T>& list, T item, std::size_t cap) {
  list.push_back(std::move(item));
  while (list.size() > cap) list.pop_front();
}

// The only place that asks the real clock and firmware for the first state; new_tamper_state works
// from the values it is given.
TamperState first_tamper_state() {
  return new_tamper_state(platform::clock().now(), platform::machine_firmware_boot());
}

}  // namespace

TamperState new_tamper_state(SystemTime now, const platform::FirmwareBoot& firmware) {
  TamperState state;
  state.secure_boot = secure_boot_record(now, firmware);
  state.integrity_checks = builtin_checks();
  state.anomaly_detectors = builtin_detectors();
  return state;
}

core::Guarded<TamperState>& tamper_store() {
  // A local static is initialized once even when several threads arrive together. The store is
  // never deleted, so code that still runs while the process exits can go on using it.
  static auto* store = new core::Guarded<TamperState>(first_tamper_state);
  return *store;
}

void reset_tamper_store() {
  tamper_store().reset();
}

// The pointer leads into the state's vector. It is valid only while the store is held and no check
// is added or removed; an unknown id gives nullptr.
IntegrityCheck* find_check(TamperState& state, const std::string& id) {
  auto found = std::ranges::find(state.integrity_checks, id, &IntegrityCheck::id);
  return found == state.integrity_checks.end() ? nullptr : &*found;
}

// Gives the event its own id and the current time, so callers supply only what happened.
void append_event(TamperState& state, TamperEventType type, std::string description,
                  TamperEventSeverity severity, ipc::Json details) {
  append_capped(state.events,
                {core::new_uuid_string(), platform::clock().now(), type, std::move(description),
                 std::move(details), severity},
                kMaxTamperEvents);
}

void raise_alert(TamperState& state, TamperAlert alert) {
  // Set before the details are built, since the event refers to the alert by this id.
  alert.id = core::new_uuid_string();
  alert.timestamp = platform::clock().now();
  ipc::Json details = ipc::Json::object();
  details["alert_id"] = alert.id;
  // Dereferenced without a test, so each alert type and severity needs a name in its HX_ENUM.
  details["alert_type"] = std::string(*ipc::variant_name(alert.alert_type));
  details["severity"] = std::string(*ipc::variant_name(alert.severity));
  append_event(state, TamperEventType::TamperAlertCreated,
               "Tamper alert created: " + alert.description, TamperEventSeverity::Warning,
               std::move(details));
  // Comes last because the move empties the alert, whose id and description the event needs. At
  // the cap the oldest alert goes, resolved or not, while its event stays in its own list.
  append_capped(state.alerts, std::move(alert), kMaxTamperAlerts);
}

}  // namespace hx::tamper_detection
