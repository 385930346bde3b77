/*
 * Compares the digests of the checks' targets with stored references and records the result, or
 * makes the digests just read the new references. Both paths copy what has to be read out of the
 * store, read it with the store released, and then enter the store again to record. A reading is
 * either a digest, perhaps with a manifest, or a failure that carries its own status and reason. A
 * violation passes from the recorded status to an alert, while a new reference is logged as an
 * event.
 */
#include "modules/tamper_detection/integrity_checks.h"

#include <optional>
#include <utility>

#include "modules/tamper_detection/tamper_store.h"
#include "modules/tamper_detection/target_digest.h"
#include "platform/time_text.h"

namespace hx::tamper_detection {
namespace {

using Reading = std::expected<TargetDigest, TargetUnread>;

// A copy of the fields that a reading needs, so that no pointer into the store outlives the lock.
struct Target {
  std::string id;
  IntegrityCheckType type{};
  std::string path;
};

Target target_of(const IntegrityCheck& check) {
  return {check.id, check.check_type, check.target_path};
}

// A failed reading brings its own status, such as Missing. Otherwise the digests must match
// character for character.
IntegrityStatus status_against(const Reading& reading, const std::string& expected_hash) {
  if (!reading) return reading.error().status;
  return reading->hex == expected_hash ? IntegrityStatus::Valid : IntegrityStatus::Modified;
}

// Names the single files that changed when both the reference and the new reading have a manifest.
// In other cases it gives one line for the whole target.
std::vector<std::string> changes_of(const TamperState& state, const IntegrityCheck& check,
                                    const Reading& reading, IntegrityStatus status) {
  const std::string kind = status == IntegrityStatus::Missing ? "Missing: " : "Modified: ";
  auto before = state.baseline_manifests.find(check.id);
  if (status == IntegrityStatus::Modified && reading && reading->manifest &&
      before != state.baseline_manifests.end())
    return manifest_changes(before->second, *reading->manifest, check.target_path);
  return {kind + check.target_path};
}

// The check's new status must already be stored, because the description and the list of changes
// are taken from it.
void raise_violation(TamperState& state, const IntegrityCheck& check, const Reading& reading) {
  TamperAlert alert;
  alert.alert_type = TamperAlertType::IntegrityViolation;
  alert.severity = TamperSeverity::High;
  alert.description = "Integrity check failed for " + check.name + ": " +
                      std::string(*ipc::variant_name(check.status));
  alert.affected_resource = check.target_path;
  alert.detected_changes = changes_of(state, check, reading, check.status);
  alert.recommended_actions = {"Investigate the change",
                               "Restore the original from a trusted source",
                               "Capture a new baseline if the change is legitimate"};
  raise_alert(state, std::move(alert));
}

bool is_violation(IntegrityStatus status) {
  return status == IntegrityStatus::Modified || status == IntegrityStatus::Missing;
}

// The digest read becomes the check's reference, and what it was read as is Valid.
void take_baseline(TamperState& state, IntegrityCheck& check, TargetDigest digest, SystemTime now) {
  check.expected_hash = std::move(digest.hex);
  // A digest without a manifest removes the old one; otherwise a later change would be listed
  // against files from an earlier reference.
  if (digest.manifest)
    state.baseline_manifests[check.id] = std::move(*digest.manifest);
  else
    state.baseline_manifests.erase(check.id);
  check.status = IntegrityStatus::Valid;
  check.last_check = now;
  check.read_failure.reset();
}

ipc::Json baseline_details(SystemTime now, std::size_t checks_updated) {
  ipc::Json details = ipc::Json::object();
  details["baseline_time"] = platform::to_rfc3339_offset(now);
  details["checks_updated"] = checks_updated;
  return details;
}

// Records the outcome. A check without a reference takes what was read as its first one and says
// so in an event; one with a reference that turns Modified or Missing raises one alert.
IntegrityStatus record_outcome(TamperState& state, IntegrityCheck& check, Reading reading) {
  const auto now = platform::clock().now();
  // Only a successful reading can become the first reference. A failed one goes on below and
  // leaves expected_hash empty.
  if (reading && check.expected_hash.empty()) {
    take_baseline(state, check, std::move(*reading), now);
    ipc::Json details = baseline_details(now, 1);
    details["check_id"] = check.id;
    append_event(state, TamperEventType::BaselineUpdated,
                 "Baseline taken at the first check of " + check.name, TamperEventSeverity::Info,
                 std::move(details));
    return check.status;
  }
  // Kept before it is overwritten, because the alert depends on the change. Valid to Modified
  // raises one, a second Modified does not, and Modified to Missing raises another.
  const IntegrityStatus before = check.status;
  check.status = status_against(reading, check.expected_hash);
  // Set after a failed reading as well, so it tells when the check last ran here.
  check.last_check = now;
  if (reading)
    check.read_failure.reset();
  else
    check.read_failure = reading.error().reason;
  // A target that is missing before any reference exists gets the status Missing but raises no
  // alert.
  if (!check.expected_hash.empty() && is_violation(check.status) && check.status != before)
    raise_violation(state, check, reading);
  return check.status;
}

}  // namespace

std::vector<IntegrityCheck> get_integrity_checks() {
  auto checks = tamper_store().with([](TamperState& state) { return state.integrity_checks; });
  // Filled in on the copies only, after the store is released; the stored checks keep their own
  // flag.
  for (auto& check : checks) check.emulated = read_on_emulated_host(check.check_type);
  return checks;
}

std::expected<IntegrityStatus, std::string> run_integrity_check(const std::string& check_id) {
  auto& store = tamper_store();
  auto target = store.with([&](TamperState& state) -> std::optional<Target> {
    const auto* check = find_check(state, check_id);
    return check ? std::optional(target_of(*check)) : std::nullopt;
  });
  if (!target) return std::unexpected("Integrity check " + check_id + " not found");
  Reading reading = read_target_digest(target->type, target->path);
  // The comparison uses the reference as it stands now, so a baseline captured while the target
  // was being hashed is the one that counts.
  return store.with([&](TamperState& state) {
    // Checks are never removed, so the one looked up before is still there.
    return record_outcome(state, *find_check(state, check_id), std::move(reading));
  });
}

void capture_system_baseline() {
  auto& store = tamper_store();
  auto targets = store.with([](TamperState& state) {
    std::vector<Target> targets;
    // Disabled checks are left out, so they keep their reference and do not appear among the gaps.
    for (const auto& check : state.integrity_checks)
      if (check.enabled) targets.push_back(target_of(check));
    return targets;
  });
  // Pairs each reading with an id and not a pointer, since the checks are looked up afresh once
  // the store is entered again.
  std::vector<std::pair<std::string, Reading>> readings;
  for (const auto& target : targets)
    readings.emplace_back(target.id, read_target_digest(target.type, target.path));
  store.with([&](TamperState& state) {
    // One moment serves all the checks and the event's baseline_time.
    const auto now = platform::clock().now();
    // Set even when some targets could not be read; the event's not_captured list tells which.
    state.baseline.valid = true;
    std::size_t updated = 0;
    ipc::Json not_captured = ipc::Json::array();
    for (auto& [id, reading] : readings) {
      auto* check = find_check(state, id);
      if (reading) {
        // Replaces the reference even if the digest differs from it, and raises no alert for the
        // difference.
        take_baseline(state, *check, std::move(*reading), now);
        ++updated;
        continue;
      }
      // Unread, the check keeps the reference and status it had.
      check->read_failure = reading.error().reason;
      ipc::Json gap = ipc::Json::object();
      gap["check_id"] = check->id;
      gap["target"] = check->target_path;
      gap["reason"] = reading.error().reason;
      not_captured.push_back(std::move(gap));
    }
    ipc::Json details = baseline_details(now, updated);
    details["not_captured"] = std::move(not_captured);
    append_event(state, TamperEventType::BaselineUpdated, "System baseline captured successfully",
                 TamperEventSeverity::Info, std::move(details));
  });
}

}  // namespace hx::tamper_detection
