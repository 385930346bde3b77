#pragma once
// The GDPR and HIPAA audit checks. Each reads one tool's output (none: the tool could not be
// run) into one section; the run_ functions run the tools, one after the other.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/tool_text.h"
#include "modules/reports/reports_records.h"

namespace hx::reports {

// A tool's run as a check reads it; none when the tool could not be run or ran past its limit.
using ToolOutputText = std::optional<core::ToolText>;

// The section of a check whose tool gave nothing to read: "WARN", 0, naming the tool.
ReportSection no_data_section(std::string title, std::string_view tool);

// `section` named with where `program`'s output, which it was made from, comes from.
ReportSection sourced(ReportSection section, std::string_view program);

// Adds `text` as the only recommendation when the section has none.
void recommend_when_none(ReportSection& section, std::string text);

ReportSection check_data_encryption(const ToolOutputText& manage_bde);
ReportSection check_audit_logging(const ToolOutputText& auditpol);
ReportSection check_access_control(const ToolOutputText& net_user);
ReportSection check_firewall_profiles(const ToolOutputText& netsh);
ReportSection check_anti_malware(const ToolOutputText& powershell);
ReportSection check_workstation(const ToolOutputText& powershell);

// `netsh advfirewall show allprofiles`, which the SOC review reads as well.
ToolOutputText run_netsh_firewall_profiles();

// Data Encryption, Audit Logging, Access Control, Firewall Status.
std::vector<ReportSection> run_compliance_audit_checks();
// The two HIPAA-only sections, anti-malware then workstation.
std::vector<ReportSection> run_hipaa_extra_checks();

}  // namespace hx::reports
