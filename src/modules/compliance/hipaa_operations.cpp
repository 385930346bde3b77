/*
 * Builds PHI assets and business-associate agreements from plain strings and hands them to
 * append_record, which writes each to the database before memory takes it. Input is checked first,
 * so a refused call never reaches the store. Reads copy the HIPAA data out of the same store.
 */
#include "modules/compliance/hipaa_operations.h"

#include <chrono>
#include <variant>

#include "core/text/uuid.h"
#include "modules/compliance/start_date.h"
#include "modules/compliance/store_changes.h"

namespace hx::compliance {
namespace {

// 365 days of 86,400 seconds. read_start_date checks that a start plus 365 days fits the time
// type, so a longer term here needs the same change there or `day + kAgreementTerm` may overflow.
constexpr std::chrono::seconds kAgreementTerm{31'536'000};

// The match is exact and case-sensitive: "restricted", an empty string or any other text is taken
// as Demographic, not refused.
PhiType phi_type_of(const std::string& sensitivity) {
  if (sensitivity == "Confidential") return PhiType::MedicalHistory;
  if (sensitivity == "Restricted") return PhiType::ClinicalData;
  return PhiType::Demographic;
}

}  // namespace

std::expected<std::string, std::string> register_phi_asset(std::string name, std::string location,
                                                           std::string owner,
                                                           const std::string& sensitivity) {
  if (auto error = missing(name, "Asset name")) return std::unexpected(std::move(*error));
  // The lambda returns `auto&` so that it serves both the const contents, for the size check, and
  // the mutable ones, for the append.
  return append_record(
      [](auto& c) -> auto& { return c.hipaa.phi_inventory; },
      PhiAsset{core::new_uuid_string(),
               std::move(name),
               phi_type_of(sensitivity),
               std::move(location),
               std::move(owner),
               {"Encryption at rest", "Access controls"},
               platform::clock().now()});
}

std::expected<std::string, std::string> add_business_associate_agreement(
    const std::string& name, const std::string& organization, const std::string& /*contact*/,
    const std::string& start_date) {
  if (auto error = missing(name, "Agreement name")) return std::unexpected(std::move(*error));
  const auto read = read_start_date(start_date);
  if (std::holds_alternative<StartDateOutOfRange>(read))
    return std::unexpected("Start date out of range: " + start_date);
  // "2024-03-01" gives that day's midnight UTC, while unreadable text such as "soon" gives the
  // current time.
  const SystemTime day = std::holds_alternative<SystemTime>(read) ? std::get<SystemTime>(read)
                                                                  : platform::clock().now();
  // The term is counted in days, not calendar years: a start on 2023-03-01 expires on 2024-02-29.
  return append_record(
      [](auto& c) -> auto& { return c.hipaa.business_associate_agreements; },
      BusinessAssociateAgreement{core::new_uuid_string(),
                                 name + " (" + organization + ")",
                                 day,
                                 day + kAgreementTerm,
                                 {"As defined in agreement"},
                                 BaaStatus::Active});
}

HipaaComplianceData get_hipaa_compliance_data() {
  return compliance_store().read([](const ComplianceContents& c) { return c.hipaa; });
}

}  // namespace hx::compliance
