/*
 * Binds each compliance command's name and argument names to the function that does the work. The
 * argument names stand in the order of the handler's parameters, and the parameter types decide
 * what a caller may send. Functions whose own signature already fits are registered directly; the
 * others sit behind a lambda that takes bounded types and hands on plain strings and lists. No
 * records are kept or changed here.
 */
#include "modules/compliance/compliance_commands.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ipc/registry.h"
#include "modules/compliance/compliance_summary.h"
#include "modules/compliance/gdpr_operations.h"
#include "modules/compliance/hipaa_operations.h"

namespace hx::compliance {
namespace {

// Bounded texts and plain strings are different types, so the list is rebuilt element by element.
// Taking it by value lets each text be handed over as movable instead of from a constant.
std::vector<std::string> plain(ComplianceTexts texts) {
  return {std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end())};
}

}  // namespace

// Every text a caller hands these commands is bounded by its reader.
void register_compliance_commands(ipc::Registry& registry) {
  using ipc::Mode;
  using Text = ComplianceText;
  using Long = ComplianceLongText;
  using Texts = ComplianceTexts;
  // Needs no lambda because the text fields of DataAsset are bounded themselves.
  registry.add("add_data_asset", Mode::Sync, {"asset"}, &add_data_asset);
  registry.add("get_data_inventory", Mode::Sync, {}, &get_data_inventory);
  // The purpose may be as long as a description, while the subject and each text of the scope keep
  // to the short limit. A consent without an end has no expiresAt.
  registry.add("record_consent", Mode::Sync,
               {"subjectId", "consentType", "purpose", "scope", "expiresAt"},
               [](Text subject, ConsentType type, Long purpose, Texts scope,
                  std::optional<SystemTime> expires_at) {
                 return record_consent(std::move(subject), type, std::move(purpose),
                                       plain(std::move(scope)), expires_at);
               });
  // Even an id used only to name a record is read as a bounded text.
  registry.add("withdraw_consent", Mode::Sync, {"consentId"},
               [](Text id) { return withdraw_consent(id); });
  registry.add("get_consent_records", Mode::Sync, {}, &get_consent_records);
  registry.add("submit_subject_rights_request", Mode::Sync, {"subjectId", "requestType"},
               [](Text subject, SubjectRequestType type) {
                 return submit_subject_rights_request(std::move(subject), type);
               });
  registry.add("get_subject_rights_requests", Mode::Sync, {}, &get_subject_rights_requests);
  // dataCategories are free texts, not values of DataCategory, so a misspelt category is not
  // refused while the arguments are read. The number affected must fit an unsigned 32-bit integer.
  registry.add("report_breach_incident", Mode::Sync,
               {"title", "description", "affectedSubjects", "dataCategories", "severity"},
               [](Text title, Long description, std::uint32_t affected, Texts categories,
                  Severity severity) {
                 return report_breach_incident(std::move(title), std::move(description), affected,
                                               plain(std::move(categories)), severity);
               });
  // Any of the four statuses can be asked for; whether a step from the present one is allowed is
  // not decided here.
  registry.add("update_breach_status", Mode::Sync, {"breachId", "status", "mitigatingActions"},
               [](Text id, BreachStatus status, Texts actions) {
                 return update_breach_status(id, status, plain(std::move(actions)));
               });
  // The caller names only the breach and cannot choose what the escalation changes.
  registry.add("escalate_breach", Mode::Sync, {"breachId"},
               [](Text id) { return escalate_breach(id); });
  registry.add("get_breach_incidents", Mode::Sync, {}, &get_breach_incidents);
  registry.add("get_gdpr_compliance_data", Mode::Sync, {}, &get_gdpr_compliance_data);
  // The sensitivity arrives as free text, not as a DataSensitivity, and PhiAsset has no field of
  // that name, so its reading is left to register_phi_asset.
  registry.add("register_phi_asset", Mode::Sync, {"name", "location", "owner", "sensitivity"},
               [](Text name, Text location, Text owner, Text sensitivity) {
                 return register_phi_asset(std::move(name), std::move(location), std::move(owner),
                                           sensitivity);
               });
  // The start date is also plain text, unlike expiresAt above, so an unreadable date has to be
  // dealt with by the function and not by the argument reader.
  registry.add("add_business_associate_agreement", Mode::Sync,
               {"name", "organization", "contactEmail", "startDate"},
               [](Text name, Text organization, Text email, Text start) {
                 return add_business_associate_agreement(name, organization, email, start);
               });
  registry.add("get_hipaa_compliance_data", Mode::Sync, {}, &get_hipaa_compliance_data);
  registry.add("get_compliance_dashboard", Mode::Sync, {}, &get_compliance_dashboard);
  // The type of the framework argument comes from the function's own signature, so changing that
  // changes what the command accepts.
  registry.add("generate_compliance_report", Mode::Sync, {"framework"},
               &generate_compliance_report);
}

}  // namespace hx::compliance
