#pragma once
// The texts of the investigation dossier: the two prompts, the vision model's findings as the
// dossier reads them, and what their severities make of the case.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "modules/agent/agent_records.h"

namespace hx::agent {

// The nineteen-line request for findings as a JSON array, about `subject`.
std::string findings_prompt(std::string_view subject);

// The findings in the content's JSON array (ids and timestamps left empty); an element that is no
// object gives a finding of defaults. Content that is not exactly one array (out of its fences by
// FenceRule::EveryEnd) gives the one finding "Image analyzed" with the content, untrimmed, as its
// detail.
std::vector<DossierFinding> read_findings(std::string_view content);

// "F-001" ... "F-999", "F-1000": the position counted from 1.
std::string finding_id(std::size_t position);

struct CaseRating {
  std::string_view risk_assessment;
  std::string_view classification;
};
// The first severity present, exactly as written, of "critical", "high" and "medium" decides;
// none of them is LOW and CONFIDENTIAL.
CaseRating rate_case(const std::vector<DossierFinding>& findings);

// One line per finding: "[SEVERITY] title (category): detail", the severity in Unicode upper case.
std::string findings_text(const std::vector<DossierFinding>& findings);

// "n findings extracted. c critical, h high severity."
std::string analyst_notes(const std::vector<DossierFinding>& findings);

// The seventeen-line request for HALVO's briefing.
std::string narration_prompt(std::string_view case_id, const CaseRating& rating,
                             std::string_view findings);

}  // namespace hx::agent
