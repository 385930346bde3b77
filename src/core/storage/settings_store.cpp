/*
 * Reads and writes single rows of the table settings, each call preparing its own statement inside
 * with_connection. A read keeps three outcomes apart: a value, no row, and an error message. A
 * write runs one INSERT OR REPLACE to its end.
 */
#include "core/storage/settings_store.h"

#include "core/storage/database.h"

namespace hx::core {

std::expected<std::optional<std::string>, std::string> get_setting(std::string_view key) {
  using Answer = std::expected<std::optional<std::string>, std::string>;
  return Database::instance().with_connection(
      [&](sql::Connection& db) -> Answer {
        auto statement = db.prepare("SELECT value FROM settings WHERE key = ?1");
        if (!statement) return std::unexpected(std::move(statement.error()));
        if (auto bound = statement->bind(1, key); !bound) return std::unexpected(bound.error());
        auto row = statement->step();
        if (!row) return std::unexpected(std::move(row.error()));
        // A missing row is a success without a value, whereas a row whose value is NULL fails in
        // text() below.
        if (!*row) return std::nullopt;
        auto value = statement->text(0);
        if (!value) return std::unexpected(std::move(value.error()));
        return std::move(*value);
      },
      Answer(std::nullopt));
}

std::expected<void, std::string> set_setting(std::string_view key, std::string_view value) {
  using Answer = std::expected<void, std::string>;
  return Database::instance().with_connection(
      [&](sql::Connection& db) -> Answer {
        // datetime('now') gives UTC without an offset, a form that parse_timestamp_or_now does not
        // read back.
        auto statement = db.prepare(
            "INSERT OR REPLACE INTO settings (key, value, updated_at) "
            "VALUES (?1, ?2, datetime('now'))");
        if (!statement) return std::unexpected(std::move(statement.error()));
        if (auto bound = statement->bind_all(key, value); !bound) return bound;
        return statement->run();
      },
      Answer());
}

}  // namespace hx::core
