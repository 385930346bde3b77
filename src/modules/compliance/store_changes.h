#pragma once
// The shapes every changing compliance command shares: appending a new record and replacing
// one found by id, each written to the database before memory takes it, and the names a new
// record cannot do without.

#include <algorithm>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/compliance/compliance_store.h"
#include "platform/ascii_text.h"

namespace hx::compliance {

// "<what> is required" when `text` is empty or blank, as a record cannot do without it; none
// otherwise.
[[nodiscard]] inline std::optional<std::string> missing(std::string_view text,
                                                        std::string_view what) {
  if (!platform::trim_ascii(text).empty()) return std::nullopt;
  return std::string(what) + " is required";
}

// Appends `record` to the list `list(contents)`; answers its id, or a refusal when the list holds
// kMaxComplianceRecords already. With `recompute_scores` (a breach report, whose new breach is
// unreported) the scores are computed with it and written in the same change.
template <class List, class R>
std::expected<std::string, std::string> append_record(List list, R record,
                                                      bool recompute_scores = false) {
  std::string id = record.id;
  auto done = change_compliance(
      [&](const ComplianceContents& contents) -> std::expected<PendingChange, std::string> {
        if (list(contents).size() >= kMaxComplianceRecords)
          return std::unexpected("The register holds at most " +
                                 std::to_string(kMaxComplianceRecords) + " records of this kind");
        PendingChange pending{{{stored_row(record)}, true, std::nullopt}, {}};
        std::optional<Scores> scores;
        if (recompute_scores) {
          scores = recalculate_compliance_scores(contents, true);
          pending.stored.state = stored_state(contents, *scores);
        }
        pending.apply = [&list, &record, scores](ComplianceContents& c) {
          list(c).push_back(std::move(record));
          if (!scores) return;
          c.gdpr.compliance_score = scores->gdpr;
          c.hipaa.compliance_score = scores->hipaa;
        };
        return pending;
      });
  if (!done) return std::unexpected(std::move(done.error()));
  return id;
}

// Changes the first record of `list(contents)` whose id is `id` with `edit`; answers
// `not_found` and the id's text when there is none.
template <class List, class Edit>
std::expected<void, std::string> edit_record(List list, const std::string& id,
                                             const std::string& not_found_prefix, Edit edit) {
  auto done = change_compliance(
      [&](const ComplianceContents& contents) -> std::expected<PendingChange, std::string> {
        const auto& records = list(contents);
        auto it = std::ranges::find(records, id, [](const auto& r) { return r.id; });
        if (it == records.end()) return std::unexpected(not_found_prefix + id + " not found");
        const auto index = static_cast<std::size_t>(it - records.begin());
        auto changed = *it;
        edit(changed);
        PendingChange pending{{{stored_row(changed)}, false, std::nullopt}, {}};
        pending.apply = [&list, index, changed = std::move(changed)](ComplianceContents& c) {
          list(c)[index] = changed;
        };
        return pending;
      });
  return done;
}

}  // namespace hx::compliance
