/*
 * Runs one query over the table scans and turns its rows into ScanRecord values. The lambda given
 * to the shared Database prepares the statement, binds the limit and hands over to
 * sql::collect_rows, which steps through the rows and calls read_scan on each. An SQL or column
 * failure ends the call with its message, so a caller gets the whole list or an error.
 */
#include "core/storage/scan_table.h"

#include <utility>

#include "core/storage/database.h"
#include "core/storage/stored_time.h"

namespace hx::core {
namespace {

// Columns are read by position, so the numbers here must follow the order of the SELECT list in
// recent_scans.
sql::Result<ScanRecord> read_scan(const sql::Statement& row) {
  ScanRecord scan;
  const std::pair<int, std::string*> texts[] = {
      {0, &scan.id}, {1, &scan.scan_type}, {2, &scan.status}};
  for (auto [column, text] : texts) {
    auto value = row.text(column);
    if (!value) return std::unexpected(std::move(value.error()));
    *text = std::move(*value);
  }
  auto started = row.text(3);
  if (!started) return std::unexpected(std::move(started.error()));
  scan.started_at = parse_timestamp_or_now(*started);
  auto completed = row.optional_text(4);
  if (!completed) return std::unexpected(std::move(completed.error()));
  // A NULL completed_at leaves the field empty, while text that does not parse becomes the current
  // time.
  if (*completed) scan.completed_at = parse_timestamp_or_now(**completed);
  auto threats = row.int32(5);
  if (!threats) return std::unexpected(std::move(threats.error()));
  scan.threats_found = *threats;
  auto files = row.int64(6);
  if (!files) return std::unexpected(std::move(files.error()));
  scan.files_scanned = *files;
  return scan;
}

}  // namespace

std::expected<std::vector<ScanRecord>, std::string> recent_scans(std::int32_t limit) {
  using Answer = std::expected<std::vector<ScanRecord>, std::string>;
  return Database::instance().with_connection(
      [&](sql::Connection& db) -> Answer {
        auto statement = db.prepare(
            "SELECT id, scan_type, status, started_at, completed_at, threats_found, "
            "files_scanned\n"
            "             FROM scans ORDER BY started_at DESC LIMIT ?1");
        if (!statement) return std::unexpected(std::move(statement.error()));
        if (auto bound = statement->bind(1, std::int64_t{limit}); !bound)
          return std::unexpected(bound.error());
        return sql::collect_rows<ScanRecord>(*statement, read_scan);
      },
      Answer());
}

}  // namespace hx::core
