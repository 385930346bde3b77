#pragma once
// The compliance records as the database keeps them: one row per record (its kind, id and JSON
// text, in insertion order) and one row for the scores and the store's creation time.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/compliance/compliance_records.h"

namespace hx::compliance {

// The kinds of stored records, as the column `kind` names them.
inline constexpr std::string_view kDataAssetKind = "data_asset";
inline constexpr std::string_view kConsentKind = "consent";
inline constexpr std::string_view kSubjectRequestKind = "subject_request";
inline constexpr std::string_view kBreachKind = "breach";
inline constexpr std::string_view kPhiAssetKind = "phi_asset";
inline constexpr std::string_view kAgreementKind = "agreement";

struct StoredRow {
  std::string kind;
  std::string id;
  std::string body;  // the record's compact JSON text
};

struct StoredState {
  float gdpr_score = 0;
  float hipaa_score = 0;
  SystemTime created_at;
};

// A score as the state row keeps it: the shortest text that reads back as the same value, with
// "." whatever the locale.
std::string score_text(float score);
// A score from 0 to 100 as score_text writes it (a comma as the decimal mark is read too, as
// earlier versions wrote the locale's); none for anything else.
[[nodiscard]] std::optional<float> read_score(std::string text);

// What a store holds, as loaded from rows.
struct ComplianceContents {
  GdprComplianceData gdpr;
  HipaaComplianceData hipaa;
  std::vector<DataAsset> data_inventory;
  std::vector<ConsentRecord> consent_records;
  std::vector<BreachIncident> breach_incidents;
};

// The row of one record, under its kind.
StoredRow stored_row(const DataAsset& record);
StoredRow stored_row(const ConsentRecord& record);
StoredRow stored_row(const DataSubjectRequest& record);
StoredRow stored_row(const BreachIncident& record);
StoredRow stored_row(const PhiAsset& record);
StoredRow stored_row(const BusinessAssociateAgreement& record);

// Adds one stored row to `contents` in its list; a row whose kind is unknown, whose text is no
// record of its kind, or whose id differs from the record's is refused with the reason.
[[nodiscard]] std::expected<void, std::string> add_stored_row(ComplianceContents& contents,
                                                              const StoredRow& row);

// Appends every record of `more` after those of `contents`, list by list.
void append_contents(ComplianceContents& contents, ComplianceContents&& more);

// One change of a command: rows to insert or replace, and the scores when they changed.
struct StoredChange {
  std::vector<StoredRow> rows;
  bool is_new = true;  // insert rather than replace
  std::optional<StoredState> state;
};

// Writes the change in one transaction; with no database open it does nothing and succeeds.
[[nodiscard]] std::expected<void, std::string> save_change(const StoredChange& change);

// Every stored row in insertion order, and the state row; nothing (and no failure) with no
// database open. A state row that does not read is reported on `problems` and treated as absent.
struct StoredCompliance {
  std::vector<StoredRow> rows;
  std::optional<StoredState> state;
};
[[nodiscard]] std::expected<StoredCompliance, std::string> load_stored_rows(
    std::vector<std::string>& problems);

// Writes the state row unless one is there.
[[nodiscard]] std::expected<void, std::string> save_initial_state(const StoredState& state);

}  // namespace hx::compliance
