#include "modules/reports/report_store.h"

#include <deque>
#include <map>

#include "core/state/guarded.h"

namespace hx::reports {
namespace {

struct StoredReports {
  std::map<std::string, GeneratedReport, std::less<>> reports;
  std::deque<std::string> order;  // ids, oldest first
};

core::Guarded<StoredReports>& report_store() {
  static auto* store = new core::Guarded<StoredReports>;
  return *store;
}

template <typename Field>
std::optional<std::string> stored_text(std::string_view id, Field field) {
  return report_store().read([&](const StoredReports& stored) -> std::optional<std::string> {
    auto found = stored.reports.find(id);
    if (found == stored.reports.end()) return std::nullopt;
    return found->second.*field;
  });
}

}  // namespace

void store_report(const GeneratedReport& report) {
  report_store().with([&report](StoredReports& stored) {
    if (stored.reports.insert_or_assign(report.id, report).second)
      stored.order.push_back(report.id);
    while (stored.order.size() > kMaxStoredReports) {
      stored.reports.erase(stored.order.front());
      stored.order.pop_front();
    }
  });
}

std::optional<std::string> stored_report_html(std::string_view id) {
  return stored_text(id, &GeneratedReport::html_content);
}

std::optional<std::string> stored_report_json(std::string_view id) {
  return stored_text(id, &GeneratedReport::json_content);
}

std::size_t stored_report_count() {
  return report_store().read([](const StoredReports& stored) { return stored.reports.size(); });
}

void reset_report_store() {
  report_store().reset();
}

}  // namespace hx::reports
