/*
 * Builds the JSON for the compliance dashboard and for the GDPR and HIPAA reports. Each answer is
 * put together inside one read of the store, so its figures all describe the same contents. Totals
 * and filtered counts are taken from the lists at that moment, while the scores are the ones held
 * in the store and are not recomputed here. Nothing is changed.
 */
#include "modules/compliance/compliance_summary.h"

#include <algorithm>
#include <cstdint>

#include "modules/compliance/compliance_store.h"
#include "platform/time_text.h"

namespace hx::compliance {
namespace {

using ipc::Json;

// count_if gives a signed number; the cast makes these counts unsigned, like the size() values
// beside them in the JSON.
template <class List, class Pred>
std::uint64_t count(const List& list, Pred pred) {
  return static_cast<std::uint64_t>(std::ranges::count_if(list, pred));
}

// An absent time becomes an explicit null, so the key is present in the report either way.
Json time_or_null(const std::optional<SystemTime>& t) {
  return t ? Json(platform::to_rfc3339_offset(*t)) : Json(nullptr);
}

// The breach count covers the whole list whatever the status, so it can be higher than the
// dashboard's open_breaches, which counts only two statuses.
Json gdpr_report(const ComplianceContents& c, SystemTime now) {
  return {{"framework", "GDPR"},
          {"generated_at", platform::to_rfc3339_offset(now)},
          {"compliance_score", ipc::json_float(c.gdpr.compliance_score)},
          {"data_assets_count", c.data_inventory.size()},
          {"processing_activities_count", c.gdpr.data_processing_register.size()},
          {"consent_records_count", c.consent_records.size()},
          {"subject_rights_requests_count", c.gdpr.subject_rights_requests.size()},
          {"breach_incidents_count", c.breach_incidents.size()},
          {"dpo_appointed", c.gdpr.data_protection_officer.has_value()},
          {"last_audit", time_or_null(c.gdpr.last_audit_date)}};
}

// The assessment date is a plain time and not an optional, so it needs no null case. For contents
// loaded with a state row it is that row's creation time.
Json hipaa_report(const ComplianceContents& c, SystemTime now) {
  const auto& h = c.hipaa;
  return {{"framework", "HIPAA"},
          {"generated_at", platform::to_rfc3339_offset(now)},
          {"compliance_score", ipc::json_float(h.compliance_score)},
          {"phi_assets_count", h.phi_inventory.size()},
          {"baa_count", h.business_associate_agreements.size()},
          {"security_incidents_count", h.security_incidents.size()},
          {"risk_assessment_date", platform::to_rfc3339_offset(h.risk_assessment.last_assessment)},
          {"overall_risk_score", ipc::json_float(h.risk_assessment.overall_risk_score)}};
}

}  // namespace

// Consents count as active until withdrawn_at is set, and agreements while their status is Active.
// The other totals without a condition are plain list sizes.
Json get_compliance_dashboard() {
  return compliance_store().read([](const ComplianceContents& c) {
    return Json{
        {"gdpr_score", ipc::json_float(c.gdpr.compliance_score)},
        {"hipaa_score", ipc::json_float(c.hipaa.compliance_score)},
        {"total_data_assets", c.data_inventory.size()},
        {"active_consents",
         count(c.consent_records, [](const ConsentRecord& r) { return !r.withdrawn_at; })},
        {"pending_subject_requests", count(c.gdpr.subject_rights_requests,
                                           [](const DataSubjectRequest& r) {
                                             // Requests start as Received, so a new one is counted
                                             // as pending at once.
                                             return r.status == SubjectRequestStatus::Received ||
                                                    r.status == SubjectRequestStatus::Processing;
                                           })},
        {"open_breaches", count(c.breach_incidents,
                                [](const BreachIncident& b) {
                                  // Breaches start as Investigating, so a new one is counted as
                                  // open until update_breach_status moves it to a status other
                                  // than these two.
                                  return b.status == BreachStatus::Investigating ||
                                         b.status == BreachStatus::Contained;
                                })},
        {"phi_assets", c.hipaa.phi_inventory.size()},
        {"active_baas",
         count(c.hipaa.business_associate_agreements,
               [](const BusinessAssociateAgreement& a) { return a.status == BaaStatus::Active; })}};
  });
}

std::expected<Json, std::string> generate_compliance_report(ComplianceFramework framework) {
  // The time is taken before the store is entered, so generated_at can be slightly earlier than
  // the contents reported if the read has to wait.
  const SystemTime now = platform::clock().now();
  return compliance_store().read(
      [&](const ComplianceContents& c) -> std::expected<Json, std::string> {
        switch (framework) {
          case ComplianceFramework::Gdpr:
            return gdpr_report(c, now);
          case ComplianceFramework::Hipaa:
            return hipaa_report(c, now);
          default:
            return std::unexpected("Unsupported compliance framework");
        }
      });
}

}  // namespace hx::compliance
