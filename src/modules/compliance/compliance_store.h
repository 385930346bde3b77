#pragma once
// The one process-wide store of compliance records. It is created on first use, loading what
// the database holds; every change is written to the database before memory takes it, so a
// failed write leaves both as they were.
//
// Lock order: the store's lock, then the Database's.

#include <expected>
#include <functional>
#include <string>

#include "core/state/guarded.h"
#include "modules/compliance/compliance_rows.h"

namespace hx::compliance {

// The store, loaded from the database on first use. Read it with `read`; change it only through
// change_compliance, so that memory never holds what the database does not.
core::Guarded<ComplianceContents>& compliance_store();

// A change worked out from the contents without touching them: the rows to write, and how memory
// takes the change once they are written.
struct PendingChange {
  StoredChange stored;
  std::function<void(ComplianceContents&)> apply;
};
using ComplianceChange =
    std::function<std::expected<PendingChange, std::string>(const ComplianceContents&)>;
// Runs `change` under the store's lock. Its failure is the answer; else the rows are written and
// memory takes the change. A failed write leaves memory as it was and answers
// "Failed to save compliance records: " and the database's reason.
[[nodiscard]] std::expected<void, std::string> change_compliance(const ComplianceChange& change);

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
