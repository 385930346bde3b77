#include "core/storage/database.h"

#include <ostream>
#include <system_error>

#include "platform/known_folders.h"
#include "platform/private_files.h"

namespace hx::core {
namespace {

constexpr std::string_view kCreateMigrationsTable =
    "CREATE TABLE IF NOT EXISTS migrations ("
    "id INTEGER PRIMARY KEY, "
    "name TEXT NOT NULL UNIQUE, "
    "applied_at DATETIME DEFAULT CURRENT_TIMESTAMP)";

sql::Result<bool> is_applied(sql::Connection& db, std::string_view name) {
  auto statement = db.prepare("SELECT EXISTS(SELECT 1 FROM migrations WHERE name = ?)");
  if (!statement) return std::unexpected(std::move(statement.error()));
  if (auto bound = statement->bind(1, name); !bound) return std::unexpected(bound.error());
  auto row = statement->step();
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return false;
  auto exists = statement->int64(0);
  if (!exists) return std::unexpected(std::move(exists.error()));
  return *exists != 0;
}

sql::Result<void> record_applied(sql::Connection& db, std::string_view name) {
  auto statement = db.prepare("INSERT INTO migrations (name) VALUES (?)");
  if (!statement) return std::unexpected(std::move(statement.error()));
  if (auto bound = statement->bind(1, name); !bound) return bound;
  return statement->run();
}

// No transaction: a script that fails part-way keeps its earlier statements and, being
// unrecorded, runs again from the top next time; its IF NOT EXISTS / OR IGNORE forms make that
// harmless.
sql::Result<void> migrate(sql::Connection& db, std::span<const Migration> migrations,
                          std::ostream& progress) {
  if (auto created = db.execute_script(kCreateMigrationsTable); !created) return created;
  for (const Migration& migration : migrations) {
    auto applied = is_applied(db, migration.name);
    if (!applied) return std::unexpected(std::move(applied.error()));
    if (*applied) continue;
    if (auto ran = db.execute_script(migration.script); !ran) return ran;
    if (auto recorded = record_applied(db, migration.name); !recorded) return recorded;
    progress << "Applied migration: " << migration.name << std::endl;
  }
  return {};
}

}  // namespace

Database& Database::instance() {
  // Never destroyed: threads still running at exit may reach for it.
  static auto* database = new Database();
  return *database;
}

bool Database::is_open() {
  std::lock_guard lock(mutex_);
  return connection_.has_value();
}

void Database::install(sql::Connection connection) {
  std::lock_guard lock(mutex_);
  connection_ = std::move(connection);
}

void reset_database() {
  auto& database = Database::instance();
  std::lock_guard lock(database.mutex_);
  database.connection_.reset();
}

std::filesystem::path database_path() {
  return platform::known_folder(platform::KnownFolder::AppData) / "Halvorix" / "halvorix.db";
}

std::expected<void, std::string> open_database(std::ostream& progress) {
  return open_database_at(database_path(), builtin_migrations(), progress);
}

std::expected<void, std::string> open_database_at(const std::filesystem::path& file,
                                                  std::span<const Migration> migrations,
                                                  std::ostream& progress) {
  // The user's activity and threat records are the user's alone. A folder or file that cannot
  // be made so shows up as the open's own error just below.
  if (platform::make_private_folder(file.parent_path())) (void)platform::make_private_file(file);

  auto connection = sql::Connection::open(file.string());
  if (!connection) return std::unexpected(std::move(connection.error()));
  if (auto on = connection->execute_script("PRAGMA foreign_keys = ON"); !on) return on;
  if (auto migrated = migrate(*connection, migrations, progress); !migrated) return migrated;
  Database::instance().install(std::move(*connection));
  return {};
}

}  // namespace hx::core
