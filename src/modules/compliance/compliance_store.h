#pragma once
// The one process-wide store of compliance records. It is created on first use, loading what
// the database holds; every change is written to the database before memory takes it, so a
// failed write leaves both as they were.
//
// Lock order: the store's lock, then the Database's.

#include <expected>
#include <functional>
#include <mutex>
#include <string>

#include "modules/compliance/compliance_rows.h"

namespace hx::compliance {

class ComplianceStore {
 public:
  static ComplianceStore& instance();

  // Runs `read` on the contents under the lock.
  template <class F>
  auto read(F&& read) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(read)(static_cast<const ComplianceContents&>(contents_));
  }

  // A change worked out from the contents without touching them: the rows to write, and how
  // memory takes the change once they are written.
  struct Pending {
    StoredChange stored;
    std::function<void(ComplianceContents&)> apply;
  };
  using Change = std::function<std::expected<Pending, std::string>(const ComplianceContents&)>;
  // Runs `change` under the lock. Its failure is the answer; else the rows are written and
  // memory takes the change. A failed write leaves memory as it was and answers
  // "Failed to save compliance records: " and the database's reason.
  [[nodiscard]] std::expected<void, std::string> change(const Change& change);

 private:
  ComplianceStore();
  friend void reset_compliance_store();

  std::mutex mutex_;
  ComplianceContents contents_;
};

// Both scores from `contents` as they would be now; the assessment counts while strictly later
// than now less 365 days. `with_unreported_breach`: as if one more breach without a reported
// date were listed.
struct Scores {
  float gdpr = 0;
  float hipaa = 0;
};
Scores recalculate_compliance_scores(const ComplianceContents& contents,
                                     bool with_unreported_breach = false);

// The scores and creation time as the state row keeps them.
StoredState stored_state(const ComplianceContents& contents, Scores scores);

}  // namespace hx::compliance
