/*
 * Turns text into findings and findings back into text, without network access or state. The
 * vision model's reply is read leniently: a wrong or absent member gets a default, and a reply
 * that is no array becomes one finding, so reading it does not fail. Rating, notes and narration
 * prompt then work from those findings. Severities are compared as exact lower-case strings, which
 * ties the rating and the counts to the spelling the findings prompt asks for.
 */
#include "modules/agent/dossier_text.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "core/text/unicode_text.h"
#include "ipc/json.h"
#include "modules/agent/model_reply.h"

namespace hx::agent {
namespace {

// The fallback covers an absent member and one of another type, such as a number or null. An empty
// string is a string and is kept.
std::string text_member(const ipc::Json& object, const char* name, std::string_view fallback) {
  auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::string(fallback);
  return found->get<std::string>();
}

DossierFinding finding_of(const ipc::Json& element) {
  // The initializers are positional and must follow the member order of DossierFinding. The two
  // empty ones are the id and the timestamp, which the caller fills in once the position of the
  // finding is known.
  DossierFinding finding{{}, {}, "info", "Finding", "", "info", 0.5};
  if (!element.is_object()) return finding;
  finding.category = text_member(element, "category", "info");
  finding.title = text_member(element, "title", "Finding");
  finding.detail = text_member(element, "detail", "");
  finding.severity = text_member(element, "severity", "info");
  // Integers count as numbers too, so 1 is read as 1.0, while the string "0.9" leaves the default
  // of 0.5. The number is taken as it comes, without being limited to the range the prompt names.
  auto confidence = element.find("confidence");
  if (confidence != element.end() && confidence->is_number())
    finding.confidence = confidence->get<double>();
  return finding;
}

// The comparison is exact: "High" or "HIGH" does not count as "high".
std::size_t count_severity(const std::vector<DossierFinding>& findings, std::string_view severity) {
  return static_cast<std::size_t>(
      std::ranges::count(findings, severity, &DossierFinding::severity));
}

}  // namespace

std::string findings_prompt(std::string_view subject) {
  const std::string context = "Context: " + std::string(subject);
  // The sixteen placeholders match the sixteen arguments in order. The lines are passed as
  // arguments and not written into the format string, so the braces of the JSON example, and those
  // a subject may contain, are not taken for placeholders.
  return fmt::format(
      "{}\n{}\n\n{}\n{}\n{}\n{}\n{}\n{}\n{}\n\n{}\n{}\n{}\n{}\n\n{}\n{}\n{}",
      "You are an elite cybersecurity forensic analyst codenamed HALVO.", context,
      "Analyze this screenshot/image with extreme attention to detail.",
      "Return your findings as a JSON array. Each finding must have:",
      R"(- "category": one of ["network", "process", "credential", "malware", "config", "anomaly", "info"])",
      R"(- "title": short headline (max 10 words))",
      R"(- "detail": 1-3 sentence explanation of what you see)",
      R"(- "severity": one of ["critical", "high", "medium", "low", "info"])",
      R"(- "confidence": 0.0 to 1.0)",
      "Look for: running processes, open ports, network connections, error messages,",
      "exposed credentials, suspicious URLs, misconfigurations, browser tabs,",
      "terminal commands, open applications, taskbar items, system tray icons,",
      "IP addresses, file paths, registry entries, or anything security-relevant.",
      "Be thorough. Even mundane details matter in forensics.",
      "Return ONLY valid JSON \u2014 no markdown, no code fences.",
      R"(Example: [{"category":"process","title":"Suspicious PowerShell","detail":"...","severity":"high","confidence":0.9}])");
}

std::vector<DossierFinding> read_findings(std::string_view content) {
  auto document = ipc::parse_strict(strip_code_fences(content, FenceRule::EveryEnd));
  // An empty array is a valid answer and gives no findings. A single object outside an array does
  // not pass and ends up, as text, in the one fallback finding.
  if (!document || !document->is_array())
    return {DossierFinding{{}, {}, "info", "Image analyzed", std::string(content), "info", 0.5}};
  std::vector<DossierFinding> findings;
  findings.reserve(document->size());
  for (const ipc::Json& element : *document) findings.push_back(finding_of(element));
  return findings;
}

std::string finding_id(std::size_t position) {
  return fmt::format("F-{:03}", position);
}

// Presence decides, not number: one "high" among ten "low" makes the case HIGH, and an empty list
// is rated LOW. The views returned refer to string literals, so they stay valid after the findings
// are gone.
CaseRating rate_case(const std::vector<DossierFinding>& findings) {
  if (count_severity(findings, "critical") > 0)
    return {"CRITICAL \u2014 Immediate action required", "TOP SECRET"};
  if (count_severity(findings, "high") > 0)
    return {"HIGH \u2014 Significant security concerns identified", "CLASSIFIED"};
  if (count_severity(findings, "medium") > 0)
    return {"MODERATE \u2014 Items warrant further investigation", "CONFIDENTIAL"};
  return {"LOW \u2014 No immediate threats detected", "CONFIDENTIAL"};
}

std::string findings_text(const std::vector<DossierFinding>& findings) {
  std::string text;
  for (const DossierFinding& finding : findings) {
    // The first finding is recognised by its address, which works only because the loop variable
    // is a reference into the vector; a copy would have another address and put a newline in front
    // of the text.
    if (&finding != &findings.front()) text += '\n';
    text += fmt::format("[{}] {} ({}): {}", core::unicode_upper(finding.severity), finding.title,
                        finding.category, finding.detail);
  }
  return text;
}

// Medium and lower severities show only in the total: five findings of which one is critical and
// two are high give "5 findings extracted. 1 critical, 2 high severity."
std::string analyst_notes(const std::vector<DossierFinding>& findings) {
  return fmt::format("{} findings extracted. {} critical, {} high severity.", findings.size(),
                     count_severity(findings, "critical"), count_severity(findings, "high"));
}

std::string narration_prompt(std::string_view case_id, const CaseRating& rating,
                             std::string_view findings) {
  // The case ID is used twice, in the header and in the suggested opening sentence, which is
  // formatted on its own first. The findings text is an argument, so braces from the model's reply
  // are inserted as they are.
  return fmt::format(
      "{}\n{}\n{}\n\nCase ID: {}\nClassification: {}\nRisk Assessment: {}\n\nFindings:\n{}\n\n"
      "{}\n{}\n{}\n{}\n{}\n{}",
      "You are HALVO, an elite AI cybersecurity analyst delivering a threat intelligence "
      "briefing.",
      "You speak like a seasoned detective \u2014 precise, dramatic where warranted, "
      "matter-of-fact.",
      "Use timestamps, reference specific findings by their IDs, and connect dots between "
      "evidence.",
      case_id, rating.classification, rating.risk_assessment, findings,
      "Write a 3-5 paragraph intelligence briefing narration. First person.",
      fmt::format("Start with something like \"Case {} \u2014 here's what I found.\"", case_id),
      "Reference specific timestamps and finding IDs.",
      "End with your recommendation: what the operator should do next.",
      "Tone: think film-noir detective meets cyber threat analyst.",
      "Keep it under 300 words \u2014 this will be read aloud.");
}

}  // namespace hx::agent
