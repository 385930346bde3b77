#pragma once
// The compliance audit and SOC reports: the checked areas, the summary and the finished report.

#include <cstdint>
#include <string>
#include <vector>

#include "ipc/schema.h"

namespace hx::reports {

struct ReportSection {
  std::string title;
  std::string status;  // "PASS", "WARN" or "FAIL"
  std::vector<std::string> findings;
  std::vector<std::string> recommendations;
  float score = 0;  // 0 to 100
  // Where the values came from: "This computer" or "Emulated Windows host" (whose values are
  // records of that host, not readings of this computer); empty when not said.
  std::string source;
};
HX_RECORD(ReportSection, title, status, findings, recommendations, score, source);

struct ReportSummary {
  float overall_score = 0;
  std::uint32_t critical_findings = 0;
  std::uint32_t total_findings = 0;
  std::string compliance_status;  // "Compliant", "Partially Compliant" or "Non-Compliant"
};
HX_RECORD(ReportSummary, overall_score, critical_findings, total_findings, compliance_status);

struct GeneratedReport {
  std::string id;
  std::string title;
  std::string framework;
  std::string generated_at;  // "%Y-%m-%d %H:%M:%S UTC"
  std::string generated_by;  // "Halvorix on <host name>"
  std::vector<ReportSection> sections;
  ReportSummary summary;
  std::string html_content;
  std::string json_content;
};
HX_RECORD(GeneratedReport, id, title, framework, generated_at, generated_by, sections, summary,
          html_content, json_content);

}  // namespace hx::reports
