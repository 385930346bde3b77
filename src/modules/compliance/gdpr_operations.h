/*
 * Creating calls answer the new record's id, and the later calls on a consent or a breach take
 * such an id back. Failure is text on the error side of the result. The getters return lists, or
 * the whole GDPR data, by value, so the caller owns what it receives.
 */
#pragma once
// The GDPR commands: data inventory, consents, data-subject requests and breach incidents.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "modules/compliance/compliance_records.h"

namespace hx::compliance {

using NewId = std::expected<std::string, std::string>;  // a new id
using Done = std::expected<void, std::string>;

NewId add_data_asset(DataAsset asset);
std::vector<DataAsset> get_data_inventory();

// An empty `expires_at` means the caller gives no expiry.
NewId record_consent(std::string subject_id, ConsentType type, std::string purpose,
                     std::vector<std::string> scope, std::optional<SystemTime> expires_at);
Done withdraw_consent(const std::string& consent_id);
std::vector<ConsentRecord> get_consent_records();

NewId submit_subject_rights_request(std::string subject_id, SubjectRequestType type);
std::vector<DataSubjectRequest> get_subject_rights_requests();

// Takes no status; the id answered here is what update_breach_status and escalate_breach ask for.
NewId report_breach_incident(std::string title, std::string description,
                             std::uint32_t affected_subjects,
                             std::vector<std::string> data_categories, Severity severity);
Done update_breach_status(const std::string& breach_id, BreachStatus status,
                          std::vector<std::string> mitigating_actions);
Done escalate_breach(const std::string& breach_id);
std::vector<BreachIncident> get_breach_incidents();

GdprComplianceData get_gdpr_compliance_data();

}  // namespace hx::compliance
