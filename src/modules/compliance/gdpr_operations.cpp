/*
 * Carries out the GDPR commands on the compliance store: adding assets, consents, subject requests
 * and breaches, changing some of them, and listing them. An adding command checks its required
 * text, completes the record with a new UUID and passes it to append_record with a function that
 * picks the list. A changing command gives edit_record the list, the id, a label and the edit to
 * make. Reading commands return copies, so callers can use the results without holding the store.
 */
#include "modules/compliance/gdpr_operations.h"

#include <chrono>

#include "core/text/uuid.h"
#include "modules/compliance/store_changes.h"
#include "platform/time_text.h"

namespace hx::compliance {
namespace {

// This is 30 days of 86,400 seconds, added to the time a request is received.
constexpr std::chrono::seconds kResponseTime{2'592'000};

// Taking `auto&` lets the same accessor serve const and mutable contents, and the returned
// reference is const or not to match.
auto& consents(auto& c) {
  return c.consent_records;
}
auto& breaches(auto& c) {
  return c.breach_incidents;
}

// The lambda returns by value, so the list is copied inside the read and no reference into the
// store escapes. It reaches only direct members of ComplianceContents; lists nested in `gdpr` need
// their own read.
template <class R>
std::vector<R> copy_of(std::vector<R> ComplianceContents::*member) {
  return compliance_store().read([member](const ComplianceContents& c) { return c.*member; });
}

bool is_settled(BreachStatus status) {
  return status == BreachStatus::Resolved || status == BreachStatus::Closed;
}

// Each call moves up one step, so a Medium breach is Critical after two escalations and a third
// leaves its severity unchanged.
Severity raised(Severity severity) {
  switch (severity) {
    case Severity::Medium:
      return Severity::High;
    case Severity::High:
      return Severity::Critical;
    default:
      return severity;  // Low and Critical stay
  }
}

}  // namespace

NewId add_data_asset(DataAsset asset) {
  if (auto error = missing(asset.name, "Asset name")) return std::unexpected(std::move(*error));
  // An id supplied by the caller is overwritten, so the stored id is always a new one.
  asset.id = core::new_uuid_string();
  return append_record(
      [](auto& c) -> auto& { return c.data_inventory; }, std::move(asset));
}

std::vector<DataAsset> get_data_inventory() {
  return copy_of(&ComplianceContents::data_inventory);
}

NewId record_consent(std::string subject_id, ConsentType type, std::string purpose,
                     std::vector<std::string> scope, std::optional<SystemTime> expires_at) {
  if (auto error = missing(subject_id, "Subject id")) return std::unexpected(std::move(*error));
  // The record's fields are filled by position, so reordering them in ConsentRecord changes what
  // these values mean, possibly without an error where neighbouring types agree.
  return append_record(
      [](auto& c) -> auto& { return consents(c); },
      ConsentRecord{core::new_uuid_string(), std::move(subject_id), type, std::move(purpose),
                    std::move(scope), platform::clock().now(), expires_at, std::nullopt,
                    "Web Interface", std::nullopt});
}

// The consent record is kept and only stamped; withdrawing it again moves the stamp to the later
// time.
Done withdraw_consent(const std::string& consent_id) {
  const SystemTime now = platform::clock().now();
  return edit_record(
      [](auto& c) -> auto& { return consents(c); }, consent_id, "Consent record ",
      [now](ConsentRecord& r) { r.withdrawn_at = now; });
}

std::vector<ConsentRecord> get_consent_records() {
  return copy_of(&ComplianceContents::consent_records);
}

NewId submit_subject_rights_request(std::string subject_id, SubjectRequestType type) {
  if (auto error = missing(subject_id, "Subject id")) return std::unexpected(std::move(*error));
  // One reading of the clock serves both times, so the deadline is exactly kResponseTime after
  // receipt.
  const SystemTime now = platform::clock().now();
  return append_record(
      [](auto& c) -> auto& { return c.gdpr.subject_rights_requests; },
      DataSubjectRequest{core::new_uuid_string(), std::move(subject_id), type, now,
                         SubjectRequestStatus::Received, now + kResponseTime, std::nullopt,
                         std::nullopt});
}

std::vector<DataSubjectRequest> get_subject_rights_requests() {
  return compliance_store().read(
      [](const ComplianceContents& c) { return c.gdpr.subject_rights_requests; });
}

NewId report_breach_incident(std::string title, std::string description,
                             std::uint32_t affected_subjects,
                             std::vector<std::string> data_categories, Severity severity) {
  if (auto error = missing(title, "Breach title")) return std::unexpected(std::move(*error));
  const SystemTime now = platform::clock().now();
  return append_record(
      [](auto& c) -> auto& { return breaches(c); },
      BreachIncident{core::new_uuid_string(),
                     std::move(title),
                     std::move(description),
                     affected_subjects,
                     std::move(data_categories),
                     now,
                     now,
                     std::nullopt,
                     severity,
                     BreachStatus::Investigating,
                     {},
                     {}},
      true);
}

Done update_breach_status(const std::string& breach_id, BreachStatus status,
                          std::vector<std::string> mitigating_actions) {
  const SystemTime now = platform::clock().now();
  return edit_record(
      [](auto& c) -> auto& { return breaches(c); }, breach_id, "Breach incident ",
      [&](BreachIncident& b) {
        b.status = status;
        // New actions are added after the earlier ones, so the notes left by escalate_breach
        // survive a status change.
        b.mitigating_actions.insert(b.mitigating_actions.end(), mitigating_actions.begin(),
                                    mitigating_actions.end());
        // Settling a breach also dates it as reported, and a date already present is kept through
        // later changes. recalculate_compliance_scores looks for this date: one breach without it
        // costs the 20 breach points.
        if (is_settled(status) && !b.reported_date) b.reported_date = now;
      });
}

Done escalate_breach(const std::string& breach_id) {
  // "%Y-%m-%d %H:%M" in UTC: the plain form less its seconds.
  const std::string stamp = platform::to_plain_utc(platform::clock().now());
  // Cutting the last three characters turns a time ending in "09:30:15" into one ending in
  // "09:30".
  const std::string minute = stamp.substr(0, stamp.size() - 3);
  return edit_record(
      [](auto& c) -> auto& { return breaches(c); }, breach_id, "Breach incident ",
      [&](BreachIncident& b) {
        // The note is added on every call, even when `raised` leaves the severity as it is.
        b.mitigating_actions.push_back("Escalated to senior management at " + minute);
        b.severity = raised(b.severity);
      });
}

std::vector<BreachIncident> get_breach_incidents() {
  return copy_of(&ComplianceContents::breach_incidents);
}

// This copies the whole GDPR part, including the subject requests and the processing register, so
// it costs more than reading one list.
GdprComplianceData get_gdpr_compliance_data() {
  return compliance_store().read([](const ComplianceContents& c) { return c.gdpr; });
}

}  // namespace hx::compliance
