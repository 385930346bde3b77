#pragma once
// The HIPAA commands: PHI assets and business-associate agreements.

#include <expected>
#include <string>

#include "modules/compliance/compliance_records.h"

namespace hx::compliance {

std::expected<std::string, std::string> register_phi_asset(std::string name, std::string location,
                                                           std::string owner,
                                                           const std::string& sensitivity);
// Fails with "Start date out of range: " and the date as given when its day or its expiry
// cannot be held; an unreadable date starts the agreement now.
std::expected<std::string, std::string> add_business_associate_agreement(
    const std::string& name, const std::string& organization, const std::string& contact_email,
    const std::string& start_date);
HipaaComplianceData get_hipaa_compliance_data();

}  // namespace hx::compliance
