/*
 * Gathers the threat counts over one connection: four single-number queries fill the fixed fields,
 * then a grouped query fills the severity map. get_threat_statistics passes count_threats to
 * with_connection, and the first failure returns its message in place of the counts.
 */
#include "core/storage/threat_statistics.h"

#include <utility>

#include "core/storage/database.h"

namespace hx::core {
namespace {

using Severity = std::pair<std::string, std::int32_t>;

// GROUP BY gathers NULL severities into a group of their own, which text() refuses, so one such
// row makes the whole call an error.
sql::Result<Severity> read_severity(const sql::Statement& row) {
  auto severity = row.text(0);
  if (!severity) return std::unexpected(std::move(severity.error()));
  auto count = row.int32(1);
  if (!count) return std::unexpected(std::move(count.error()));
  return Severity{std::move(*severity), *count};
}

sql::Result<ThreatCounts> count_threats(sql::Connection& db) {
  ThreatCounts counts;
  // detected_at is compared as a time, not as text: stored times carry a "T" and an offset,
  // which as text sort after SQLite's "YYYY-MM-DD HH:MM:SS" and would count a day too many.
  const std::pair<std::string_view, std::int32_t*> single_counts[] = {
      {"SELECT COUNT(*) FROM threats", &counts.total_threats},
      {"SELECT COUNT(*) FROM threats WHERE date(detected_at) = date('now')", &counts.threats_today},
      {"SELECT COUNT(*) FROM threats WHERE datetime(detected_at) >= datetime('now', '-7 days')",
       &counts.threats_this_week},
      {"SELECT COUNT(*) FROM threats WHERE status NOT IN ('resolved', 'quarantined', 'deleted')",
       &counts.unresolved_threats},
  };
  // Each target points into the local counts, which is dropped when a later query fails.
  for (const auto& [query, target] : single_counts) {
    auto count = sql::query_int32(db, query);
    if (!count) return std::unexpected(std::move(count.error()));
    *target = *count;
  }
  auto statement = db.prepare("SELECT severity, COUNT(*) FROM threats GROUP BY severity");
  if (!statement) return std::unexpected(std::move(statement.error()));
  auto severities = sql::collect_rows<Severity>(*statement, read_severity);
  if (!severities) return std::unexpected(std::move(severities.error()));
  // Each severity is answered once, so no assignment overwrites another: rows "high", "high",
  // "low" give high 2 and low 1. A severity without threats has no entry.
  for (auto& [severity, count] : *severities) counts.by_severity[std::move(severity)] = count;
  return counts;
}

}  // namespace

std::expected<ThreatCounts, std::string> get_threat_statistics() {
  return Database::instance().with_connection(count_threats,
                                              std::expected<ThreatCounts, std::string>());
}

}  // namespace hx::core
