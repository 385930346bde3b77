/*
 * Keeps finished reports by id in one process-wide store, which is reached only through its guard.
 * Reports go in whole, and both export lookups share one helper that picks the wanted text by
 * member pointer.
 */
#include "modules/reports/report_store.h"

#include "core/state/guarded.h"
#include "core/state/newest_by_id.h"

namespace hx::reports {
namespace {

using StoredReports = core::NewestById<GeneratedReport>;

core::Guarded<StoredReports>& report_store() {
  // Allocated on first use and never deleted, so it outlives other static objects at exit.
  static auto* store = new core::Guarded<StoredReports>;
  return *store;
}

template <typename Field>
std::optional<std::string> stored_text(std::string_view id, Field field) {
  return report_store().read([&](const StoredReports& stored) -> std::optional<std::string> {
    auto found = stored.values.find(id);
    if (found == stored.values.end()) return std::nullopt;
    // Returns a copy, so callers hold nothing inside the store.
    return found->second.*field;
  });
}

}  // namespace

void store_report(const GeneratedReport& report) {
  report_store().with(
      [&report](StoredReports& stored) { stored.put(report.id, report, kMaxStoredReports); });
}

std::optional<std::string> stored_report_html(std::string_view id) {
  return stored_text(id, &GeneratedReport::html_content);
}

std::optional<std::string> stored_report_json(std::string_view id) {
  return stored_text(id, &GeneratedReport::json_content);
}

void reset_report_store() {
  report_store().reset();
}

}  // namespace hx::reports
