/*
 * Holds the compliance contents in memory, loads them from the database and computes the two
 * scores. Loading selects the rows, decodes them in parallel runs, joins the runs in order and
 * then takes over the saved scores, or writes a first state row when none was read. A change is
 * worked out, saved and only then applied, all under the store's lock. The scores are computed
 * only on request, so whoever changes the contents has to store the new values with the change.
 */
#include "modules/compliance/compliance_store.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ostream>
#include <span>
#include <vector>

#include "platform/standard_streams.h"
#include "platform/workers.h"

namespace hx::compliance {
namespace {

// This is 365 days of 86,400 seconds, so a leap day is not allowed for.
constexpr std::chrono::seconds kAssessmentLifetime{31'536'000};

// The assessment time starts at the present, and stored_state later writes it out as the creation
// time of a new state row.
ComplianceContents new_contents() {
  ComplianceContents contents;
  contents.hipaa.risk_assessment.last_assessment = platform::clock().now();
  return contents;
}

// Records read from a run of rows, and the rows that did not read.
struct ReadRows {
  ComplianceContents contents;
  std::vector<std::string> problems;
};

ReadRows read_rows(std::span<const StoredRow> rows) {
  ReadRows read;
  for (const auto& row : rows) {
    if (auto added = add_stored_row(read.contents, row); !added) {
      read.problems.push_back("Skipped unreadable compliance record " + row.kind + " " + row.id +
                              ": " + added.error());
    }
  }
  return read;
}

// Reading a record's JSON text costs several times what selecting it does, and the first
// command after a start waits for every one, so runs of rows are read on several threads, each
// taking the next unread run (a busy core holds up no more than one run); the runs come back in
// order.
std::vector<ReadRows> read_rows_in_parallel(std::span<const StoredRow> rows) {
  constexpr std::size_t kRowsPerRun = 500;
  // The division rounds up so that a partial run is counted: 1,201 rows give (1,201 + 499) / 500 =
  // 3 runs, the last with 201 rows. No rows give no runs and ask for no workers.
  std::vector<ReadRows> runs((rows.size() + kRowsPerRun - 1) / kRowsPerRun);
  std::atomic<std::size_t> next{0};
  const auto workers = std::min<std::size_t>(runs.size(), platform::worker_count());
  // `next++` hands each index to exactly one worker, so no two threads write the same element of
  // `runs` and no lock is needed. The vector must not be resized while they run.
  platform::run_on_workers(static_cast<unsigned>(workers), [&](unsigned) {
    for (std::size_t i; (i = next++) < runs.size();)
      runs[i] = read_rows(
          rows.subspan(i * kRowsPerRun, std::min(kRowsPerRun, rows.size() - i * kRowsPerRun)));
  });
  return runs;
}

// The database's rows, in insertion order; a row that does not read is left in place and
// named on standard error.
ComplianceContents load_contents() {
  ComplianceContents contents = new_contents();
  std::vector<std::string> problems;
  auto stored = load_stored_rows(problems);
  auto& err = platform::standard_error();
  // A failed load returns here, before the state is looked at, so no initial state row is written
  // over a database that could not be read.
  if (!stored) {
    err << "Failed to load compliance records: " << stored.error() << std::endl;
    return contents;
  }
  for (auto& part : read_rows_in_parallel(stored->rows)) {
    append_contents(contents, std::move(part.contents));
    problems.insert(problems.end(), part.problems.begin(), part.problems.end());
  }
  for (const auto& problem : problems) err << problem << std::endl;
  if (stored->state) {
    contents.gdpr.compliance_score = stored->state->gdpr_score;
    contents.hipaa.compliance_score = stored->state->hipaa_score;
    // created_at and last_assessment are the same value: stored_state writes the one from the
    // other, and this line restores it, so a restart does not renew the assessment.
    contents.hipaa.risk_assessment.last_assessment = stored->state->created_at;
  } else if (auto saved = save_initial_state(stored_state(contents, {})); !saved) {
    err << "Failed to save compliance records: " << saved.error() << std::endl;
  }
  return contents;
}

}  // namespace

core::Guarded<ComplianceContents>& compliance_store() {
  // The store is allocated once and never deleted, so it stays usable while other static objects
  // are destroyed at exit.
  static auto* store = new core::Guarded<ComplianceContents>(load_contents);
  return *store;
}

void reset_compliance_store() {
  compliance_store().reset();
}

// The lock is held through all three steps, so `apply` meets the same contents that `change`
// examined. `apply` returns nothing and runs after the commit, so whatever can be refused has to
// be checked in `change`.
std::expected<void, std::string> change_compliance(const ComplianceChange& change) {
  return compliance_store().with(
      [&change](ComplianceContents& contents) -> std::expected<void, std::string> {
        auto pending = change(contents);
        if (!pending) return std::unexpected(std::move(pending.error()));
        if (auto saved = save_change(pending->stored); !saved)
          return std::unexpected("Failed to save compliance records: " + saved.error());
        pending->apply(contents);
        return {};
      });
}

// The points of each framework add up to 100. One data asset and one consent record, with no
// register, officer or breaches, give 25 + 20 + 20 = 65 for GDPR: all_of is true for an empty
// list, so having no breaches earns the 20 points.
Scores recalculate_compliance_scores(const ComplianceContents& c, bool with_unreported_breach) {
  const auto& gdpr = c.gdpr;
  const auto& hipaa = c.hipaa;
  const bool all_reported = !with_unreported_breach &&
                            std::ranges::all_of(c.breach_incidents, [](const BreachIncident& b) {
                              return b.reported_date.has_value();
                            });
  const int gdpr_points = (c.data_inventory.empty() ? 0 : 25) +
                          (c.consent_records.empty() ? 0 : 20) +
                          (gdpr.data_processing_register.empty() ? 0 : 20) +
                          (gdpr.data_protection_officer ? 15 : 0) + (all_reported ? 20 : 0);
  const bool recent =
      hipaa.risk_assessment.last_assessment > platform::clock().now() - kAssessmentLifetime;
  // An empty incident list counts as settled, so contents with a recent assessment and nothing
  // else score 25 + 20 = 45 for HIPAA.
  const bool all_settled =
      std::ranges::all_of(hipaa.security_incidents, [](const SecurityIncident& i) {
        return i.status == SecurityIncidentStatus::Resolved ||
               i.status == SecurityIncidentStatus::Closed;
      });
  const int hipaa_points = (hipaa.phi_inventory.empty() ? 0 : 30) +
                           (hipaa.business_associate_agreements.empty() ? 0 : 25) +
                           (recent ? 25 : 0) + (all_settled ? 20 : 0);
  auto score = [](int points) { return static_cast<float>(points) / 100.0f * 100.0f; };
  return {score(gdpr_points), score(hipaa_points)};
}

StoredState stored_state(const ComplianceContents& contents, Scores scores) {
  return {scores.gdpr, scores.hipaa, contents.hipaa.risk_assessment.last_assessment};
}

}  // namespace hx::compliance
