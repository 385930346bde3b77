/*
 * Defines plain data with no behaviour: enumerations paired with their texts, records, and two
 * aggregates that gather the records of one framework for an answer. DataAsset alone is built from
 * bounded texts, because it is read from the caller as a whole; the other records hold plain
 * strings, as their values arrive as separate command arguments or are set by the program. Links
 * between records are ids kept as text, and the types do not enforce them. An optional field that
 * is empty means the event or detail does not exist.
 */
#pragma once
// The GDPR and HIPAA records of the compliance module and their enumerations, as the commands
// answer them and the database keeps them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/bounded.h"
#include "ipc/schema.h"
#include "platform/clock.h"

namespace hx::compliance {

using platform::SystemTime;

// Upper sizes of what a caller may hand the compliance commands to keep, so that one call cannot
// fill memory and the database: a name or short text, a description, the texts of one list.
inline constexpr std::size_t kMaxComplianceText = 4096;
inline constexpr std::size_t kMaxComplianceLongText = 65'536;
// With the limit for each text, one list can reach 256 x 4096 = 1,048,576 units of text.
inline constexpr std::size_t kMaxComplianceItems = 256;
// Records of one kind the register holds. They are the user's records, kept in the database, so a
// full register refuses a new one instead of dropping an old one.
inline constexpr std::size_t kMaxComplianceRecords = 100'000;

using ComplianceText = ipc::Bounded<std::string, kMaxComplianceText>;
using ComplianceLongText = ipc::Bounded<std::string, kMaxComplianceLongText>;
using ComplianceTexts = ipc::Bounded<std::vector<ComplianceText>, kMaxComplianceItems>;

// The quoted texts are the form used outside the program, so changing one affects callers and
// records already stored, while renaming only the enumerator does not.
HX_ENUM(ComplianceFramework, (Gdpr, "Gdpr"), (Hipaa, "Hipaa"), (Pcidds, "Pcidds"), (SoX, "SoX"),
        (Other, "Other"));
// Used by DataAsset alone; the categories of breaches and processing activities are free texts.
HX_ENUM(DataCategory, (Personal, "Personal"), (Sensitive, "Sensitive"), (Health, "Health"),
        (Financial, "Financial"), (Contact, "Contact"), (Behavioral, "Behavioral"),
        (Technical, "Technical"));
// Runs from the least to the most restricted.
HX_ENUM(DataSensitivity, (Public, "Public"), (Internal, "Internal"), (Confidential, "Confidential"),
        (Restricted, "Restricted"));
// A consent record carries exactly one of these, so agreeing to both marketing and analytics takes
// two records.
HX_ENUM(ConsentType, (Marketing, "Marketing"), (Analytics, "Analytics"), (Processing, "Processing"),
        (Profiling, "Profiling"), (ThirdPartySharing, "ThirdPartySharing"));
// These follow the rights the GDPR gives a data subject; a request names exactly one.
HX_ENUM(SubjectRequestType, (Access, "Access"), (Rectification, "Rectification"),
        (Erasure, "Erasure"), (Restriction, "Restriction"), (Portability, "Portability"),
        (Objection, "Objection"));
// The first two count as pending.
HX_ENUM(SubjectRequestStatus, (Received, "Received"), (Processing, "Processing"),
        (Completed, "Completed"), (Rejected, "Rejected"));
// Shared by BreachIncident and SecurityIncident, so a change here reaches both kinds of record.
HX_ENUM(Severity, (Low, "Low"), (Medium, "Medium"), (High, "High"), (Critical, "Critical"));
// The first two count as open, the last two as settled.
HX_ENUM(BreachStatus, (Investigating, "Investigating"), (Contained, "Contained"),
        (Resolved, "Resolved"), (Closed, "Closed"));
// The register_phi_asset command has no argument for this, so a caller does not choose it
// directly.
HX_ENUM(PhiType, (Demographic, "Demographic"), (MedicalHistory, "MedicalHistory"),
        (ClinicalData, "ClinicalData"), (PaymentInfo, "PaymentInfo"), (Biometric, "Biometric"));
// Stored beside the agreement's expires_at, not derived from it: the date passing does not by
// itself alter the field.
HX_ENUM(BaaStatus, (Active, "Active"), (Expired, "Expired"), (Terminated, "Terminated"));
// Not interchangeable with BreachStatus: this one has Reported and lacks Contained.
HX_ENUM(SecurityIncidentStatus, (Reported, "Reported"), (Investigating, "Investigating"),
        (Resolved, "Resolved"), (Closed, "Closed"));
// The state of the risk itself; the progress of the work against it is a MitigationStatus, and
// completing a plan does not by itself move the risk to Mitigated.
HX_ENUM(RiskStatus, (Identified, "Identified"), (Assessing, "Assessing"),
        (Mitigating, "Mitigating"), (Mitigated, "Mitigated"));
// Overdue is a stored value like the others, so it has to be set and does not follow from
// due_date.
HX_ENUM(MitigationStatus, (Planned, "Planned"), (InProgress, "InProgress"),
        (Completed, "Completed"), (Overdue, "Overdue"));

// Handed over whole by the caller, so its texts are bounded as it is read.
struct DataAsset {
  ComplianceText id;
  ComplianceText name;
  DataCategory category{};
  DataSensitivity sensitivity{};
  ComplianceText location;
  ComplianceText owner;
  ComplianceText retention_period;
  ComplianceText legal_basis;
  // The largest field by far: a full list outweighs the six single texts, which together reach 6 x
  // 4096 = 24,576.
  ComplianceTexts data_subjects;
  SystemTime created_at;
  SystemTime last_updated;
};
// The list repeats the struct's fields by name, so a new field has to be added in both places. The
// same holds for every record below.
HX_RECORD(DataAsset, id, name, category, sensitivity, location, owner, retention_period,
          legal_basis, data_subjects, created_at, last_updated);

// There is no status field; whether a consent holds follows from its three times. Granted on day
// 0, expiring on day 90 and withdrawn on day 30, it holds for the first 30 days. A withdrawal can
// be noted in the record, so the proof that consent was once given need not be deleted.
struct ConsentRecord {
  std::string id;
  std::string subject_id;
  ConsentType consent_type{};
  std::string purpose;
  std::vector<std::string> scope;
  SystemTime granted_at;
  // Empty when the consent was given without an end.
  std::optional<SystemTime> expires_at;
  std::optional<SystemTime> withdrawn_at;
  // Not an argument of record_consent's command, so the value does not come from the caller.
  std::string consent_mechanism;
  std::optional<std::string> ip_address;  // never set
};
HX_RECORD(ConsentRecord, id, subject_id, consent_type, purpose, scope, granted_at, expires_at,
          withdrawn_at, consent_mechanism, ip_address);

// The caller supplies only the subject and the type of request; the id, times and status come from
// the program. With completed_at never set, status is the only field that can show a request as
// finished.
struct DataSubjectRequest {
  std::string id;
  std::string subject_id;
  SubjectRequestType request_type{};
  SystemTime submitted_at;
  SubjectRequestStatus status{};
  // Stored as a point in time, so a later change to the period allowed leaves requests already
  // recorded with their old deadline.
  SystemTime response_deadline;
  std::optional<SystemTime> completed_at;       // never set
  std::optional<std::string> response_details;  // never set
};
HX_RECORD(DataSubjectRequest, id, subject_id, request_type, submitted_at, status, response_deadline,
          completed_at, response_details);

struct RegulatoryNotification {
  std::string authority;
  SystemTime notification_date;
  std::optional<std::string> reference_number;
  std::string status;
};
HX_RECORD(RegulatoryNotification, authority, notification_date, reference_number, status);

// The command that reports a breach gives the title, description, number affected, categories and
// severity. The three dates are separate because a breach can happen well before it is discovered,
// and be reported later still.
struct BreachIncident {
  std::string id;
  std::string title;
  std::string description;
  // A count only; the persons themselves are not listed.
  std::uint32_t affected_subjects = 0;
  std::vector<std::string> data_categories;
  SystemTime breach_date;
  SystemTime discovery_date;
  std::optional<SystemTime> reported_date;  // stamped once, on the first settled status
  Severity severity{};
  BreachStatus status{};
  std::vector<std::string> mitigating_actions;
  std::vector<RegulatoryNotification> regulatory_notifications;  // nothing adds to it
};
HX_RECORD(BreachIncident, id, title, description, affected_subjects, data_categories, breach_date,
          discovery_date, reported_date, severity, status, mitigating_actions,
          regulatory_notifications);

// Used only as the element of data_processing_register, so for now it fixes the shape of an answer
// whose list is empty.
struct ProcessingActivity {
  std::string id;
  std::string name;
  std::string purpose;
  std::vector<std::string> categories;
  std::string legal_basis;
  std::vector<std::string> recipients;
  std::string retention;
  std::vector<std::string> security_measures;
  // A free text of its own, not linked to the DataProtectionOfficer record.
  std::optional<std::string> dpo_contact;
};
HX_RECORD(ProcessingActivity, id, name, purpose, categories, legal_basis, recipients, retention,
          security_measures, dpo_contact);

struct DataProtectionOfficer {
  std::string name;
  std::string email;
  std::string phone;
  SystemTime appointed_date;
};
HX_RECORD(DataProtectionOfficer, name, email, phone, appointed_date);

// Consents and breaches are not part of this answer; get_consent_records and get_breach_incidents
// return them.
struct GdprComplianceData {
  std::vector<ProcessingActivity> data_processing_register;  // nothing adds to it
  std::vector<DataSubjectRequest> subject_rights_requests;
  std::optional<DataProtectionOfficer> data_protection_officer;  // nothing sets it
  std::string privacy_policy_version = "1.0.0";
  std::optional<SystemTime> last_audit_date;  // nothing sets it
  float compliance_score = 0;
};
HX_RECORD(GdprComplianceData, data_processing_register, subject_rights_requests,
          data_protection_officer, privacy_policy_version, last_audit_date, compliance_score);

// The command's owner and sensitivity arguments have no field of the same name here; the person
// responsible is the custodian.
struct PhiAsset {
  std::string id;
  std::string name;
  PhiType phi_type{};
  std::string location;
  std::string custodian;
  std::vector<std::string> security_controls;
  SystemTime last_assessment;
};
HX_RECORD(PhiAsset, id, name, phi_type, location, custodian, security_controls, last_assessment);

// Unlike a consent, an agreement must have an end, since expires_at is not optional. The command
// also takes an organization and a contact email, for which there are no separate fields.
struct BusinessAssociateAgreement {
  std::string id;
  std::string partner_name;
  SystemTime agreement_date;
  SystemTime expires_at;
  std::vector<std::string> phi_shared;
  BaaStatus status{};
};
HX_RECORD(BusinessAssociateAgreement, id, partner_name, agreement_date, expires_at, phi_shared,
          status);

struct SecurityIncident {
  std::string id;
  std::string title;
  std::string description;
  SystemTime incident_date;
  // Plain texts: the type does not require them to match the id of a PhiAsset.
  std::vector<std::string> affected_phi;
  Severity severity{};
  SecurityIncidentStatus status{};
  std::vector<std::string> response_actions;
};
HX_RECORD(SecurityIncident, id, title, description, incident_date, affected_phi, severity, status,
          response_actions);

struct IdentifiedRisk {
  std::string id;
  std::string description;
  float likelihood = 0;
  float impact = 0;
  // Kept beside likelihood and impact, not computed on reading, so code that changes either has to
  // update this as well.
  float risk_score = 0;
  RiskStatus status{};
};
HX_RECORD(IdentifiedRisk, id, description, likelihood, impact, risk_score, status);

struct MitigationPlan {
  std::string id;
  // Refers to the id of an IdentifiedRisk. Several plans may name the same risk, and removing a
  // risk does not remove its plans.
  std::string risk_id;
  std::vector<std::string> actions;
  std::string responsible_party;
  SystemTime due_date;
  MitigationStatus status{};
};
HX_RECORD(MitigationPlan, id, risk_id, actions, responsible_party, due_date, status);

struct RiskAssessment {
  SystemTime last_assessment;  // when the store was first created
  float overall_risk_score = 0;
  std::vector<IdentifiedRisk> identified_risks;
  std::vector<MitigationPlan> mitigation_plans;
};
HX_RECORD(RiskAssessment, last_assessment, overall_risk_score, identified_risks, mitigation_plans);

struct HipaaComplianceData {
  std::vector<PhiAsset> phi_inventory;
  std::vector<BusinessAssociateAgreement> business_associate_agreements;
  std::vector<SecurityIncident> security_incidents;  // nothing adds to it
  // Held by value, so it is present in every answer even when no risk has been identified.
  RiskAssessment risk_assessment;
  float compliance_score = 0;
};
HX_RECORD(HipaaComplianceData, phi_inventory, business_associate_agreements, security_incidents,
          risk_assessment, compliance_score);

}  // namespace hx::compliance
