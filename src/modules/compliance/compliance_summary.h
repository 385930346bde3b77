#pragma once
// The compliance dashboard and the per-framework compliance report, counted from the store.

#include <expected>
#include <string>

#include "ipc/json.h"
#include "modules/compliance/compliance_records.h"

namespace hx::compliance {

ipc::Json get_compliance_dashboard();
// "Unsupported compliance framework" for any framework but GDPR and HIPAA.
std::expected<ipc::Json, std::string> generate_compliance_report(ComplianceFramework framework);

}  // namespace hx::compliance
