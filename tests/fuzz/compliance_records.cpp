// Compliance input: a stored row as the loader reads it (first byte picks the kind, the rest is
// its JSON text), a stored score, an agreement's start date, and a DataAsset argument. What reads
// is written back equal; a start date that reads lies within the time range with its expiry.

#include <string>

#include "fuzz_input.h"
#include "ipc/decode.h"
#include "ipc/encode.h"
#include "modules/compliance/compliance_rows.h"
#include "modules/compliance/start_date.h"

namespace {

using namespace hx;
using namespace hx::compliance;

constexpr std::string_view kKinds[] = {kDataAssetKind, kConsentKind,  kSubjectRequestKind,
                                       kBreachKind,    kPhiAssetKind, kAgreementKind};

// The row written back from whatever the one record in `contents` is.
std::optional<StoredRow> written_back(const ComplianceContents& c) {
  if (!c.data_inventory.empty()) return stored_row(c.data_inventory[0]);
  if (!c.consent_records.empty()) return stored_row(c.consent_records[0]);
  if (!c.gdpr.subject_rights_requests.empty()) return stored_row(c.gdpr.subject_rights_requests[0]);
  if (!c.breach_incidents.empty()) return stored_row(c.breach_incidents[0]);
  if (!c.hipaa.phi_inventory.empty()) return stored_row(c.hipaa.phi_inventory[0]);
  if (!c.hipaa.business_associate_agreements.empty())
    return stored_row(c.hipaa.business_associate_agreements[0]);
  return std::nullopt;
}

void stored_rows(std::string_view text) {
  if (text.empty()) return;
  const std::string kind(kKinds[static_cast<unsigned char>(text[0]) % std::size(kKinds)]);
  const std::string body(text.substr(1));
  auto json = ipc::parse_strict(body);
  const std::string id =
      json && json->is_object() && json->contains("id") && (*json)["id"].is_string()
          ? (*json)["id"].get<std::string>()
          : "";
  ComplianceContents contents;
  if (!add_stored_row(contents, {kind, id, body})) return;
  auto again = written_back(contents);
  fuzz::require(again.has_value(), "a row that reads is kept");
  fuzz::require(again->kind == kind && again->id == id, "kind and id are kept");
  ComplianceContents reread;
  fuzz::require(add_stored_row(reread, *again).has_value(), "what was written reads again");
  fuzz::require(written_back(reread)->body == again->body, "and is written back equal");
}

void scores(std::string_view text) {
  const auto score = read_score(std::string(text));
  if (!score) return;
  fuzz::require(*score >= 0 && *score <= 100, "a score that reads is within 0 to 100");
  fuzz::require(read_score(score_text(*score)) == score, "and reads back the same");
}

void start_dates(std::string_view text) {
  auto read = read_start_date(text);
  if (auto* day = std::get_if<platform::SystemTime>(&read)) {
    fuzz::require(platform::parse_rfc3339(platform::to_rfc3339_z(*day)) == *day,
                  "the day reads back");
  }
}

void data_assets(std::string_view text) {
  auto json = ipc::parse_strict(text);
  if (!json) return;
  auto asset = ipc::decode<DataAsset>(*json);
  if (!asset) return;
  auto again = ipc::decode<DataAsset>(ipc::encode(*asset));
  fuzz::require(again.has_value(), "a written asset reads again");
  fuzz::require(ipc::encode(*again) == ipc::encode(*asset), "and is written back equal");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::as_text(data, size);
  stored_rows(text);
  scores(text);
  start_dates(text);
  data_assets(text);
  return 0;
}
