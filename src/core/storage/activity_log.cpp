/*
 * Writes and reads the rows of the activity_log table. Both operations run inside with_connection,
 * so they hold the database lock for their whole statement, and both pass a default Answer for the
 * case of no connection: success for the insert, an empty list for the query. SQL errors come back
 * as text to the caller.
 */
#include "core/storage/activity_log.h"

#include <array>
#include <utility>

#include "core/storage/database.h"
#include "core/storage/stored_time.h"
#include "core/text/uuid.h"
#include "platform/time_text.h"

namespace hx::core {
namespace {

// Reads the seven columns by position, so their order must match both the SELECT in
// recent_activity_log and the fields of ActivityLog. The first column that cannot be read fails
// the whole row.
sql::Result<ActivityLog> read_entry(const sql::Statement& row) {
  std::array<std::string, 7> columns;
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    auto text = row.text(i);
    if (!text) return std::unexpected(std::move(text.error()));
    columns[i] = std::move(*text);
  }
  return ActivityLog{std::move(columns[0]),
                     std::move(columns[1]),
                     std::move(columns[2]),
                     std::move(columns[3]),
                     std::move(columns[4]),
                     std::move(columns[5]),
                     parse_timestamp_or_now(columns[6])};
}

}  // namespace

ActivityLog new_activity_log_entry(std::string event_type, std::string title,
                                   std::string description, std::string severity,
                                   std::string module) {
  return {new_uuid_string(),      std::move(event_type), std::move(title),
          std::move(description), std::move(severity),   std::move(module),
          platform::clock().now()};
}

std::expected<void, std::string> insert_activity(const ActivityLog& entry) {
  using Answer = std::expected<void, std::string>;
  // Made before the lock is taken, and kept in a local that outlives the statement it is bound to.
  const std::string stored_time = platform::to_rfc3339_offset(entry.timestamp);
  return Database::instance().with_connection(
      [&](sql::Connection& db) -> Answer {
        auto statement = db.prepare(
            "INSERT INTO activity_log (id, event_type, title, description, severity, module, "
            "timestamp)\n"
            "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        if (!statement) return std::unexpected(std::move(statement.error()));
        // The values are bound in the order of the column list, ?1 being the id and ?7 the time
        // text; a failed bind returns before the statement runs.
        if (auto bound =
                statement->bind_all(entry.id, entry.event_type, entry.title, entry.description,
                                    entry.severity, entry.module, stored_time);
            !bound)
          return bound;
        return statement->run();
      },
      Answer());
}

std::expected<std::vector<ActivityLog>, std::string> recent_activity_log(std::int32_t limit) {
  using Answer = std::expected<std::vector<ActivityLog>, std::string>;
  return Database::instance().with_connection(
      [&](sql::Connection& db) -> Answer {
        auto statement = db.prepare(
            "SELECT id, event_type, title, description, severity, module, timestamp\n"
            "             FROM activity_log ORDER BY timestamp DESC LIMIT ?1");
        if (!statement) return std::unexpected(std::move(statement.error()));
        // Widened to 64 bits before binding, which keeps the sign, so a negative limit reaches
        // SQLite as negative and lifts the bound.
        if (auto bound = statement->bind(1, std::int64_t{limit}); !bound)
          return std::unexpected(bound.error());
        // Steps through the result and turns each row into an entry with read_entry, keeping the
        // order the query gave.
        return sql::collect_rows<ActivityLog>(*statement, read_entry);
      },
      Answer());
}

}  // namespace hx::core
