// The report checks on any tool output, the HTML escape on any text, and the JSON text of a
// report made of the input's lines read back as the same report.

#include <cmath>
#include <functional>

#include "core/text/unicode_text.h"
#include "fuzz_input.h"
#include "ipc/decode.h"
#include "ipc/encode.h"
#include "ipc/json.h"
#include "modules/reports/report_render.h"
#include "modules/reports/soc_checks.h"
#include "platform/ascii_text.h"

namespace {

using namespace hx::reports;

// Judges the escaped text by its form alone, without comparing it to the input.
void check_escape(std::string_view text) {
  const auto escaped = html_escape(text);
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    const char c = escaped[i];
    hx::fuzz::require(c != '<' && c != '>' && c != '"', "no raw markup character");
    if (c != '&') continue;
    // The view starts at the ampersand itself, so a bare one, as in "a & b", matches none of the
    // four entities and fails.
    const auto rest = std::string_view(escaped).substr(i);
    hx::fuzz::require(rest.starts_with("&amp;") || rest.starts_with("&lt;") ||
                          rest.starts_with("&gt;") || rest.starts_with("&quot;"),
                      "each ampersand opens an entity");
  }
}

void check_sections(const ToolOutputText& output) {
  using Check = ReportSection (*)(const ToolOutputText&);
  // The checks share one signature, so a table of function pointers can run them all under the
  // same score and status rules. A check that is not listed here is not exercised.
  static constexpr Check kChecks[] = {
      check_data_encryption,   check_audit_logging,       check_access_control,
      check_firewall_profiles, check_anti_malware,        check_workstation,
      check_running_processes, check_network_connections, check_windows_services};
  for (Check check : kChecks) {
    const auto section = check(output);
    hx::fuzz::require(section.score >= 0 && section.score <= 100, "scores stay 0 to 100");
    hx::fuzz::require(
        section.status == "PASS" || section.status == "WARN" || section.status == "FAIL",
        "a known status");
  }
}

// A report whose findings are the input's lines, as store_new_report would make it (valid UTF-8),
// without running `hostname` or touching the store.
void check_json_round_trip(std::string_view text) {
  GeneratedReport report{.id = "id", .title = "T", .framework = "F"};
  ReportSection section{.title = "S", .status = "WARN", .score = 50};
  // Each line is repaired before it is stored, so the later comparison is between repaired
  // findings and what the JSON gives back, not the raw input bytes.
  for (auto line : hx::platform::text_lines(text))
    section.findings.push_back(hx::core::lossy_utf8(line));
  // The section is copied in, which leaves the local one intact for the comparison at the end. It
  // must be added before summarize runs, or the summary would cover no sections.
  report.sections.push_back(section);
  report.summary = summarize(report.sections);
  const auto written = report_json_text(report);
  // Compares two routes to the same text byte for byte: the report's own writer, and the generic
  // encoder followed by the pretty printer. A change in field order or spacing in just one of them
  // fails here.
  hx::fuzz::require(written == hx::ipc::to_pretty(hx::ipc::encode(report)),
                    "the JSON text is the value tree's");
  const auto json = hx::ipc::parse_strict(written);
  hx::fuzz::require(json.has_value(), "the JSON text reads");
  const auto read = hx::ipc::decode<GeneratedReport>(*json);
  hx::fuzz::require(read.has_value(), "the JSON text reads as a report");
  // Scores and findings must survive the trip; json_content is never set on this report, so it has
  // to come back empty.
  hx::fuzz::require(read->sections.size() == 1 && read->sections[0].findings == section.findings &&
                        read->summary.overall_score == report.summary.overall_score &&
                        read->json_content.empty(),
                    "the report reads back equal");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = hx::fuzz::as_text(data, size);
  check_sections(hx::core::ToolText{.out = std::string(text)});
  // The checks must also keep their score and status rules when there is no tool output at all,
  // which differs from output that is empty.
  check_sections(std::nullopt);
  check_escape(text);
  check_json_round_trip(text);
  return 0;
}
