/*
 * Turns report requests into check runs and store lookups. Generating runs the checks, then
 * store_new_report renders and stores their sections; an export later fetches the stored text by
 * the report's id. An export therefore succeeds only for a report generated earlier in this
 * process and still held by the store.
 */
#include "modules/reports/reports_commands.h"

#include "core/text/unicode_text.h"
#include "ipc/bounded.h"
#include "ipc/deferred.h"
#include "ipc/registry.h"
#include "modules/reports/report_render.h"
#include "modules/reports/report_store.h"
#include "modules/reports/soc_checks.h"

namespace hx::reports {
namespace {

// Turns an absent text into a failure that names the requested id, so both exports word it alike.
std::expected<std::string, std::string> found_or_not(std::optional<std::string> text,
                                                     const std::string& report_id) {
  if (!text) return std::unexpected("Report '" + report_id + "' not found");
  return std::move(*text);
}

}  // namespace

GeneratedReport generate_soc_report() {
  return store_new_report("Security Operations Center Report", "SOC Operational Review",
                          run_soc_checks());
}

std::expected<GeneratedReport, std::string> generate_compliance_audit_report(
    const std::string& framework) {
  // Full upper-casing, so that "hıpaa" selects HIPAA.
  const std::string key = core::unicode_upper(framework);
  // Tested before the checks start, so an unsupported name costs no tool run. The failure quotes
  // the caller's own spelling, not the upper-cased key.
  if (key != "GDPR" && key != "HIPAA")
    return std::unexpected("Unsupported framework '" + framework + "'. Supported: GDPR, HIPAA");
  auto sections = run_compliance_audit_checks();
  if (key == "HIPAA") {
    // HIPAA gets the common sections first and its own after them; GDPR gets the common ones
    // alone.
    for (auto& section : run_hipaa_extra_checks()) sections.push_back(std::move(section));
  }
  // The key, not the caller's text, goes into the report: "gdpr" gives "GDPR Compliance Audit
  // Report".
  return store_new_report(key + " Compliance Audit Report", key, std::move(sections));
}

std::expected<std::string, std::string> export_report_json(const std::string& report_id) {
  return found_or_not(stored_report_json(report_id), report_id);
}

std::expected<std::string, std::string> export_report_html(const std::string& report_id) {
  return found_or_not(stored_report_html(report_id), report_id);
}

// The generating commands run their tools on the blocking pool; the exports only read the store.
// The texts a caller hands them come back in their failure texts, so they are bounded.
void register_reports_commands(ipc::Registry& registry) {
  using ipc::Mode;
  using ipc::on_blocking_pool;
  using Text = ipc::Bounded<std::string, 4096>;
  registry.add("generate_soc_report", Mode::Async, {},
               [] { return on_blocking_pool([] { return generate_soc_report(); }); });
  registry.add("generate_compliance_audit_report", Mode::Async, {"framework"}, [](Text framework) {
    // The closure owns the text, because the handler's parameter may be gone when the pool runs
    // it.
    return on_blocking_pool(
        [framework = std::move(framework)] { return generate_compliance_audit_report(framework); });
  });
  registry.add("export_report_json", Mode::Async, {"reportId"},
               [](Text id) { return export_report_json(id); });
  registry.add("export_report_html", Mode::Async, {"reportId"},
               [](Text id) { return export_report_html(id); });
}

}  // namespace hx::reports
