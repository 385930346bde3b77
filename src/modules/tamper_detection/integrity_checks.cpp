#include "modules/tamper_detection/integrity_checks.h"

#include <optional>
#include <utility>

#include "modules/tamper_detection/tamper_store.h"
#include "modules/tamper_detection/target_digest.h"
#include "platform/time_text.h"

namespace hx::tamper_detection {
namespace {

using Reading = std::expected<TargetDigest, IntegrityStatus>;

struct Target {
  std::string id;
  IntegrityCheckType type{};
  std::string path;
  IntegrityStatus status{};
};

Target target_of(const IntegrityCheck& check) {
  return {check.id, check.check_type, check.target_path, check.status};
}

IntegrityStatus status_against(const Reading& reading, const std::string& expected_hash) {
  if (!reading) return reading.error();
  if (expected_hash.empty() || reading->hex == expected_hash) return IntegrityStatus::Valid;
  return IntegrityStatus::Modified;
}

std::vector<std::string> changes_of(const TamperState& state, const IntegrityCheck& check,
                                    const Reading& reading, IntegrityStatus status) {
  const std::string kind = status == IntegrityStatus::Missing ? "Missing: " : "Modified: ";
  auto before = state.baseline_manifests.find(check.id);
  if (status == IntegrityStatus::Modified && reading && reading->manifest &&
      before != state.baseline_manifests.end())
    return manifest_changes(before->second, *reading->manifest, check.target_path);
  return {kind + check.target_path};
}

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

// Records the outcome; a check with a baseline that turns Modified or Missing raises one alert.
IntegrityStatus record_outcome(TamperState& state, IntegrityCheck& check, const Reading& reading) {
  const IntegrityStatus before = check.status;
  check.status = status_against(reading, check.expected_hash);
  check.last_check = platform::clock().now();
  if (!check.expected_hash.empty() && is_violation(check.status) && check.status != before)
    raise_violation(state, check, reading);
  return check.status;
}

bool takes_baseline(IntegrityStatus status) {
  return status == IntegrityStatus::Valid || status == IntegrityStatus::Modified;
}

}  // namespace

std::vector<IntegrityCheck> get_integrity_checks() {
  return TamperStore::instance().with([](TamperState& state) { return state.integrity_checks; });
}

std::expected<IntegrityStatus, std::string> run_integrity_check(const std::string& check_id) {
  auto& store = TamperStore::instance();
  auto target = store.with([&](TamperState& state) -> std::optional<Target> {
    const auto* check = find_check(state, check_id);
    return check ? std::optional(target_of(*check)) : std::nullopt;
  });
  if (!target) return std::unexpected("Integrity check " + check_id + " not found");
  const Reading reading = read_target_digest(target->type, target->path);
  return store.with([&](TamperState& state) {
    // Checks are never removed, so the one looked up before is still there.
    return record_outcome(state, *find_check(state, check_id), reading);
  });
}

void capture_system_baseline() {
  auto& store = TamperStore::instance();
  auto targets = store.with([](TamperState& state) {
    std::vector<Target> targets;
    for (const auto& check : state.integrity_checks) targets.push_back(target_of(check));
    return targets;
  });
  std::vector<std::pair<std::string, TargetDigest>> digests;
  for (const auto& target : targets) {
    if (!takes_baseline(target.status)) continue;
    if (auto reading = read_target_digest(target.type, target.path))
      digests.emplace_back(target.id, std::move(*reading));
  }
  store.with([&](TamperState& state) {
    const auto now = platform::clock().now();
    state.baseline.captured_at = now;
    state.baseline.valid = true;
    for (auto& [id, digest] : digests) {
      auto* check = find_check(state, id);
      if (!takes_baseline(check->status)) continue;  // run again meanwhile
      check->expected_hash = std::move(digest.hex);
      if (digest.manifest) state.baseline_manifests[id] = std::move(*digest.manifest);
    }
    ipc::Json details = ipc::Json::object();
    details["baseline_time"] = platform::to_rfc3339_offset(now);
    details["checks_updated"] = state.integrity_checks.size();
    append_event(state, TamperEventType::BaselineUpdated, "System baseline captured successfully",
                 TamperEventSeverity::Info, std::move(details));
  });
}

}  // namespace hx::tamper_detection
