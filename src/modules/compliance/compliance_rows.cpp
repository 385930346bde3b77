/*
 * Turns compliance records into database rows and back, and runs the SQL that saves and loads
 * them. A record goes out through row_of as a kind, an id and compact JSON, and comes back through
 * add_stored_row, which picks the list for its kind and lets append_decoded check the text.
 * save_change passes its rows and scores through in_transaction to write_change, so they are
 * committed together or not at all. load_stored_rows fetches only text; decoding is a separate
 * step for the caller. Nothing is kept between calls: each entry point borrows the connection of
 * the Database singleton.
 */
#include "modules/compliance/compliance_rows.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "core/storage/database.h"
#include "ipc/decode.h"
#include "ipc/encode.h"
#include "platform/time_text.h"

namespace hx::compliance {
namespace {

// The id is stored twice, in its own column and inside the JSON; append_decoded compares the two
// when the row is read back.
template <class R>
StoredRow row_of(std::string_view kind, const R& record) {
  return {std::string(kind), record.id, ipc::to_compact(ipc::encode(record))};
}

// Appends only after the text has parsed, decoded as R and matched the row's id, so a refused row
// leaves the list as it was.
template <class R>
std::expected<void, std::string> append_decoded(std::vector<R>& list, const StoredRow& row) {
  auto json = ipc::parse_strict(row.body);
  if (!json) return std::unexpected(json.error());
  auto record = ipc::decode<R>(*json);
  if (!record) return std::unexpected(record.error());
  // write_row finds the row to update by its id column, so a record loaded under a different id
  // would later miss its own row or overwrite another.
  if (record->id != row.id) return std::unexpected("the id differs from the row's");
  list.push_back(std::move(*record));
  return {};
}

using Written = std::expected<void, std::string>;

Written fail(std::string error) {
  return std::unexpected(std::move(error));
}

// Both statements number their parameters alike (kind ?1, id ?2, body ?3), so one bind_all serves
// the insert and the update.
Written write_row(core::sql::Connection& db, const StoredRow& row, bool is_new) {
  auto statement =
      db.prepare(is_new ? "INSERT INTO compliance_records (kind, id, body) VALUES (?1, ?2, ?3)"
                        : "UPDATE compliance_records SET body = ?3 WHERE kind = ?1 AND id = ?2");
  if (!statement) return fail(std::move(statement.error()));
  if (auto bound = statement->bind_all(row.kind, row.id, row.body); !bound) return bound;
  if (auto ran = statement->run(); !ran) return ran;
  // A row skipped at loading is never replaced by a record it does not hold.
  if (!is_new && statement->changed_rows() == 0) {
    // SQL counts an UPDATE that matches nothing as a success, so only the row count reveals a
    // missing record. Failing here makes in_transaction undo the rows written before this one.
    return fail("no stored record " + row.kind + " " + row.id);
  }
  return {};
}

// With `replace`, a conflict updates only the two scores; created_at is left out of the SET list,
// so the first creation time survives every later save. Without it, an existing row is left
// untouched and the call still succeeds.
Written write_state(core::sql::Connection& db, const StoredState& state, bool replace) {
  auto statement = db.prepare(
      replace ? "INSERT INTO compliance_state (singleton, gdpr_score, hipaa_score, created_at) "
                "VALUES (1, ?1, ?2, ?3) ON CONFLICT (singleton) DO UPDATE SET "
                "gdpr_score = excluded.gdpr_score, hipaa_score = excluded.hipaa_score"
              : "INSERT OR IGNORE INTO compliance_state (singleton, gdpr_score, hipaa_score, "
                "created_at) VALUES (1, ?1, ?2, ?3)");
  if (!statement) return fail(std::move(statement.error()));
  if (auto bound = statement->bind_all(score_text(state.gdpr_score), score_text(state.hipaa_score),
                                       platform::to_rfc3339_z(state.created_at));
      !bound)
    return bound;
  return statement->run();
}

// Stops at the first failure and leaves the undoing to the caller's transaction. is_new holds for
// the whole change, so one change cannot mix inserts with updates.
Written write_change(core::sql::Connection& db, const StoredChange& change) {
  for (const auto& row : change.rows) {
    if (auto written = write_row(db, row, change.is_new); !written) return written;
  }
  if (change.state) return write_state(db, *change.state, true);
  return {};
}

// Runs `work` inside one transaction, rolled back when it fails.
template <class Work>
Written in_transaction(core::sql::Connection& db, Work work) {
  // IMMEDIATE takes SQLite's write lock at once, so a competing writer is met here and not halfway
  // through the rows.
  if (auto begun = db.execute_script("BEGIN IMMEDIATE"); !begun) return begun;
  Written done = work(db);
  if (done) done = db.execute_script("COMMIT");
  // This also covers a failed COMMIT, which can leave the transaction open and would make the next
  // BEGIN fail. The rollback's own result is dropped so that `done` keeps the first error.
  if (!done) (void)db.execute_script("ROLLBACK");
  return done;
}

// Gives none for an empty table and for a query that fails; only a row that is present but does
// not read adds a problem. The loader answers none with save_initial_state, which does not
// overwrite an existing row.
std::optional<StoredState> read_state(core::sql::Connection& db,
                                      std::vector<std::string>& problems) {
  auto statement =
      db.prepare("SELECT gdpr_score, hipaa_score, created_at FROM compliance_state LIMIT 1");
  if (!statement) return std::nullopt;
  auto more = statement->step();
  if (!more || !*more) return std::nullopt;
  auto gdpr_text = statement->text(0), hipaa_text = statement->text(1),
       created = statement->text(2);
  std::expected<SystemTime, std::string> when =
      created ? platform::parse_rfc3339(*created) : std::unexpected(created.error());
  const auto gdpr = gdpr_text ? read_score(*gdpr_text) : std::nullopt;
  const auto hipaa = hipaa_text ? read_score(*hipaa_text) : std::nullopt;
  // The three values stand or fall together: one bad column discards the whole state, so scores
  // are never paired with a made-up creation time.
  if (!gdpr || !hipaa || !when) {
    problems.push_back("Skipped unreadable compliance state");
    return std::nullopt;
  }
  return StoredState{*gdpr, *hipaa, *when};
}

}  // namespace

std::string score_text(float score) {
  return fmt::format("{}", score);
}

// from_chars ignores the locale and accepts only a point, hence the replacement: "87,5" becomes
// "87.5" and reads as 87.5. "1,234.5" becomes "1.234.5", where parsing stops at the second point,
// so it is refused. Empty text is refused too.
std::optional<float> read_score(std::string text) {
  std::ranges::replace(text, ',', '.');
  float score = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, score);
  // from_chars accepts "nan", and every comparison with NaN is false, so the range test is written
  // as a negation to refuse it. Comparing `stop` with `end` refuses trailing text, as in "45%".
  if (error != std::errc() || stop != end || !(score >= 0 && score <= 100)) return std::nullopt;
  return score;
}

// These overloads tie each record type to its kind, and add_stored_row ties the kind back to a
// list. A new record type needs an entry in both, or its rows are refused at loading.
StoredRow stored_row(const DataAsset& r) {
  return row_of(kDataAssetKind, r);
}
StoredRow stored_row(const ConsentRecord& r) {
  return row_of(kConsentKind, r);
}
StoredRow stored_row(const DataSubjectRequest& r) {
  return row_of(kSubjectRequestKind, r);
}
StoredRow stored_row(const BreachIncident& r) {
  return row_of(kBreachKind, r);
}
StoredRow stored_row(const PhiAsset& r) {
  return row_of(kPhiAssetKind, r);
}
StoredRow stored_row(const BusinessAssociateAgreement& r) {
  return row_of(kAgreementKind, r);
}

std::expected<void, std::string> add_stored_row(ComplianceContents& contents,
                                                const StoredRow& row) {
  if (row.kind == kDataAssetKind) return append_decoded(contents.data_inventory, row);
  if (row.kind == kConsentKind) return append_decoded(contents.consent_records, row);
  if (row.kind == kSubjectRequestKind)
    return append_decoded(contents.gdpr.subject_rights_requests, row);
  if (row.kind == kBreachKind) return append_decoded(contents.breach_incidents, row);
  if (row.kind == kPhiAssetKind) return append_decoded(contents.hipaa.phi_inventory, row);
  if (row.kind == kAgreementKind)
    return append_decoded(contents.hipaa.business_associate_agreements, row);
  return fail("unknown kind");
}

// The loader decodes rows in separate runs and joins them here, so a stored list left out of this
// function would lose its records at every load. The elements of `more` are moved from and should
// not be read afterwards.
void append_contents(ComplianceContents& contents, ComplianceContents&& more) {
  auto append = [](auto& list, auto& tail) {
    list.insert(list.end(), std::make_move_iterator(tail.begin()),
                std::make_move_iterator(tail.end()));
  };
  append(contents.data_inventory, more.data_inventory);
  append(contents.consent_records, more.consent_records);
  append(contents.gdpr.subject_rights_requests, more.gdpr.subject_rights_requests);
  append(contents.breach_incidents, more.breach_incidents);
  append(contents.hipaa.phi_inventory, more.hipaa.phi_inventory);
  append(contents.hipaa.business_associate_agreements, more.hipaa.business_associate_agreements);
}

std::expected<void, std::string> save_change(const StoredChange& change) {
  return core::Database::instance().with_connection(
      [&](core::sql::Connection& db) {
        return in_transaction(db,
                              [&](core::sql::Connection& c) { return write_change(c, change); });
      },
      Written());
}

// A single statement is atomic by itself in SQLite, so no explicit transaction is opened.
std::expected<void, std::string> save_initial_state(const StoredState& state) {
  return core::Database::instance().with_connection(
      [&](core::sql::Connection& db) { return write_state(db, state, false); }, Written());
}

std::expected<StoredCompliance, std::string> load_stored_rows(std::vector<std::string>& problems) {
  using Loaded = std::expected<StoredCompliance, std::string>;
  return core::Database::instance().with_connection(
      [&](core::sql::Connection& db) -> Loaded {
        auto statement = db.prepare("SELECT kind, id, body FROM compliance_records ORDER BY seq");
        if (!statement) return std::unexpected(std::move(statement.error()));
        StoredCompliance stored;
        for (;;) {
          auto more = statement->step();
          // A failing step ends the whole load with an error, while a row with an unreadable
          // column is only reported and skipped.
          if (!more) return std::unexpected(std::move(more.error()));
          if (!*more) break;
          auto kind = statement->text(0), id = statement->text(1), body = statement->text(2);
          if (!kind || !id || !body) {
            problems.push_back("Skipped unreadable compliance record " + kind.value_or("?") + " " +
                               id.value_or("?"));
            continue;
          }
          stored.rows.push_back({std::move(*kind), std::move(*id), std::move(*body)});
        }
        stored.state = read_state(db, problems);
        return stored;
      },
      Loaded(StoredCompliance{}));
}

}  // namespace hx::compliance
