#include "modules/compliance/compliance_commands.h"

#include <string>
#include <utility>

#include "ipc/registry.h"
#include "modules/compliance/compliance_summary.h"
#include "modules/compliance/gdpr_records.h"
#include "modules/compliance/hipaa_records.h"

namespace hx::compliance {

void register_compliance_commands(ipc::Registry& registry) {
  using ipc::Mode;
  using std::string;
  using Texts = std::vector<string>;
  registry.add("add_data_asset", Mode::Sync, {"asset"}, &add_data_asset);
  registry.add("get_data_inventory", Mode::Sync, {}, &get_data_inventory);
  registry.add("record_consent", Mode::Sync,
               {"subjectId", "consentType", "purpose", "scope", "expiresAt"}, &record_consent);
  registry.add("withdraw_consent", Mode::Sync, {"consentId"},
               [](string id) { return withdraw_consent(id); });
  registry.add("get_consent_records", Mode::Sync, {}, &get_consent_records);
  registry.add("submit_subject_rights_request", Mode::Sync, {"subjectId", "requestType"},
               &submit_subject_rights_request);
  registry.add("get_subject_rights_requests", Mode::Sync, {}, &get_subject_rights_requests);
  registry.add("report_breach_incident", Mode::Sync,
               {"title", "description", "affectedSubjects", "dataCategories", "severity"},
               &report_breach_incident);
  registry.add("update_breach_status", Mode::Sync, {"breachId", "status", "mitigatingActions"},
               [](string id, BreachStatus status, Texts actions) {
                 return update_breach_status(id, status, std::move(actions));
               });
  registry.add("escalate_breach", Mode::Sync, {"breachId"},
               [](string id) { return escalate_breach(id); });
  registry.add("get_breach_incidents", Mode::Sync, {}, &get_breach_incidents);
  registry.add("get_gdpr_compliance_data", Mode::Sync, {}, &get_gdpr_compliance_data);
  registry.add("register_phi_asset", Mode::Sync, {"name", "location", "owner", "sensitivity"},
               [](string name, string location, string owner, string sensitivity) {
                 return register_phi_asset(std::move(name), std::move(location), std::move(owner),
                                           sensitivity);
               });
  registry.add("add_business_associate_agreement", Mode::Sync,
               {"name", "organization", "contactEmail", "startDate"},
               [](string name, string organization, string email, string start) {
                 return add_business_associate_agreement(name, organization, email, start);
               });
  registry.add("get_hipaa_compliance_data", Mode::Sync, {}, &get_hipaa_compliance_data);
  registry.add("get_compliance_dashboard", Mode::Sync, {}, &get_compliance_dashboard);
  registry.add("generate_compliance_report", Mode::Sync, {"framework"},
               &generate_compliance_report);
}

}  // namespace hx::compliance
