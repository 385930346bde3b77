#pragma once
// The report commands: the SOC and compliance audit reports and their exports.

#include <expected>
#include <string>

#include "modules/reports/reports_records.h"

namespace hx::ipc {
class Registry;
}

namespace hx::reports {

GeneratedReport generate_soc_report();
// "GDPR" or "HIPAA" in any case; anything else fails before a tool runs.
std::expected<GeneratedReport, std::string> generate_compliance_audit_report(
    const std::string& framework);
std::expected<std::string, std::string> export_report_json(const std::string& report_id);
std::expected<std::string, std::string> export_report_html(const std::string& report_id);

void register_reports_commands(ipc::Registry& registry);

}  // namespace hx::reports
