#include "modules/reports/report_store.h"

#include <deque>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace hx::reports {
namespace {

class ReportStore {
 public:
  void add(const GeneratedReport& report) {
    std::unique_lock lock(mutex_);
    if (reports_.insert_or_assign(report.id, report).second) order_.push_back(report.id);
    while (order_.size() > kMaxStoredReports) {
      reports_.erase(order_.front());
      order_.pop_front();
    }
  }

  template <typename Field>
  std::optional<std::string> text(std::string_view id, Field field) const {
    std::shared_lock lock(mutex_);
    auto found = reports_.find(id);
    if (found == reports_.end()) return std::nullopt;
    return found->second.*field;
  }

  void clear() {
    std::unique_lock lock(mutex_);
    reports_.clear();
    order_.clear();
  }

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::string, GeneratedReport, std::less<>> reports_;
  std::deque<std::string> order_;  // ids, oldest first
};

// Never destroyed: a report task may still be running while the process exits.
ReportStore& report_store() {
  static auto* store = new ReportStore;
  return *store;
}

}  // namespace

void store_report(const GeneratedReport& report) {
  report_store().add(report);
}

std::optional<std::string> stored_report_html(std::string_view id) {
  return report_store().text(id, &GeneratedReport::html_content);
}

std::optional<std::string> stored_report_json(std::string_view id) {
  return report_store().text(id, &GeneratedReport::json_content);
}

void reset_report_store() {
  report_store().clear();
}

}  // namespace hx::reports
