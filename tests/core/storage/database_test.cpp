// Opening the local database: where the file lives, the schema the migrations build, what a
// second start does, and what happens when the file cannot be used.

#include "core/storage/database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "core/startup/desktop_startup.h"
#include "support/temp_app_data.h"

namespace hx::core {
namespace {

using test::SqliteFile;
using test::TempAppData;

// Opens real SQLite files in a temporary folder and checks them from two sides: through the
// program's own Database connection, and through SqliteFile, which reads a file by its path.
// Opening runs the migrations that the file's migrations table does not yet record, in order, and
// writes one progress line for each. open_database_at returns a failure to its caller, while
// open_database_at_startup turns it into a warning and carries on. restart() returns the progress
// text, so these four lines stand for a new file and an empty text for a start with nothing left
// to apply.
constexpr const char* kAllMigrationLines =
    "Applied migration: 001_initial_schema\n"
    "Applied migration: 002_server_config\n"
    "Applied migration: 003_activity_log\n"
    "Applied migration: 004_compliance\n";

TEST(DatabaseStartup, FirstStartCreatesTheFileAndAppliesEveryMigrationInOrder) {
  TempAppData app_data;
  std::ostringstream progress, warnings;
  // Progress and warnings go to separate streams, so a clean start can be told from one that
  // printed its lines and then failed.
  open_database_at_startup(progress, warnings);

  EXPECT_EQ(progress.str(), kAllMigrationLines);
  EXPECT_EQ(warnings.str(), "");
  EXPECT_TRUE(Database::instance().is_open());
  ASSERT_TRUE(std::filesystem::is_regular_file(app_data.database_file()));
  SqliteFile file(app_data.database_file());
  // Ids follow the order in which the migrations were recorded, so this checks the sequence and
  // not just the set of names.
  EXPECT_EQ(file.column("SELECT name FROM migrations ORDER BY id"),
            (std::vector<std::string>{"001_initial_schema", "002_server_config", "003_activity_log",
                                      "004_compliance"}));
}

// The file holds the user's activity and threat records.
TEST(DatabaseStartup, TheFolderAndTheFileBelongToTheUserAlone) {
  TempAppData app_data;
  auto mode = [](const std::filesystem::path& path) {
    // The zeroed struct makes a failed lstat yield mode 0, which then fails the caller's
    // comparison too. lstat looks at the path itself and does not follow a symbolic link. ASSERT
    // cannot be used here, since it returns without a value and this lambda has a result.
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    // Drops the file-type bits and keeps the permission, set-id and sticky bits: a regular file
    // with 0100600 gives 0600.
    return st.st_mode & 07777;
  };
  ASSERT_EQ(app_data.restart(), kAllMigrationLines);
  // The folder matters as well as the file, because SQLite can place journal files next to the
  // database.
  EXPECT_EQ(mode(app_data.database_file().parent_path()), 0700u);
  EXPECT_EQ(mode(app_data.database_file()), 0600u);

  // A file and folder left open by an earlier version are tightened at the next start.
  ASSERT_EQ(::chmod(app_data.database_file().parent_path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(app_data.database_file().c_str(), 0644), 0);
  // No migration runs at this start, so the modes must be set whenever the file is opened and not
  // just when it is created.
  EXPECT_EQ(app_data.restart(), "");
  EXPECT_EQ(mode(app_data.database_file().parent_path()), 0700u);
  EXPECT_EQ(mode(app_data.database_file()), 0600u);
}

TEST(DatabaseStartup, SecondStartPrintsNothingAndChangesNothing) {
  TempAppData app_data;
  ASSERT_EQ(app_data.restart(), kAllMigrationLines);
  SqliteFile file(app_data.database_file());
  // Ids and times are part of the snapshot, so equality afterwards asks for more than the same
  // names and values.
  const auto migrations = file.rows("SELECT id, name, applied_at FROM migrations ORDER BY id");
  const auto settings = file.rows("SELECT key, value, updated_at FROM settings ORDER BY key");

  // The SqliteFile above stays open across the restart and reads the same file again afterwards.
  EXPECT_EQ(app_data.restart(), "");
  EXPECT_TRUE(Database::instance().is_open());
  EXPECT_EQ(file.rows("SELECT id, name, applied_at FROM migrations ORDER BY id"), migrations);
  EXPECT_EQ(file.rows("SELECT key, value, updated_at FROM settings ORDER BY key"), settings);
}

TEST(DatabaseSchema, HoldsEveryTableAndIndexOfTheMigrations) {
  TempAppData app_data;
  ASSERT_EQ(app_data.restart(), kAllMigrationLines);
  SqliteFile file(app_data.database_file());
  // The filter hides SQLite's own entries, such as sqlite_sequence and the automatic indexes. The
  // list is complete and sorted with indexes before tables, so a migration that adds either one
  // needs a new line here.
  EXPECT_EQ(file.column("SELECT type || ' ' || name FROM sqlite_master "
                        "WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name"),
            (std::vector<std::string>{
                "index idx_activity_log_event_type",
                "index idx_activity_log_module",
                "index idx_activity_log_severity",
                "index idx_activity_log_timestamp",
                "index idx_encrypted_files_path",
                "index idx_endpoint_info_endpoint_id",
                "index idx_firewall_rules_enabled",
                "index idx_network_log_process",
                "index idx_network_log_suspicious",
                "index idx_scans_started_at",
                "index idx_scans_status",
                "index idx_threats_detected_at",
                "index idx_threats_scan_id",
                "index idx_threats_severity",
                "index idx_threats_status",
                "table activity_log",
                "table compliance_records",
                "table compliance_state",
                "table encrypted_files",
                "table endpoint_info",
                "table firewall_rules",
                "table migrations",
                "table network_connections_log",
                "table scans",
                "table server_config",
                "table settings",
                "table threats",
            }));
}

// Each column as "name TYPE", then "notnull", "default X" and "pk" where they apply.
std::vector<std::string> describe_columns(SqliteFile& file, const std::string& table) {
  // Builds each description inside SQLite, one row per column in declaration order (cid). notnull
  // is quoted because it is also an SQL keyword. pk holds the column's position in the primary
  // key, with 0 for none, so it works as a condition. A column declared status TEXT NOT NULL
  // DEFAULT 'pending' comes out as "status TEXT notnull default 'pending'".
  return file.column(
      "SELECT name || ' ' || type || CASE WHEN \"notnull\" THEN ' notnull' ELSE '' END || "
      "CASE WHEN dflt_value IS NULL THEN '' ELSE ' default ' || dflt_value END || "
      "CASE WHEN pk THEN ' pk' ELSE '' END FROM pragma_table_info('" +
      table + "') ORDER BY cid");
}

TEST(DatabaseSchema, ColumnsHaveTheirDeclaredTypesAndConstraints) {
  TempAppData app_data;
  ASSERT_EQ(app_data.restart(), kAllMigrationLines);
  SqliteFile file(app_data.database_file());
  // Defaults appear as the SQL text of the declaration, so text defaults keep their quotes while
  // numbers have none. A primary key shows no notnull here, because SQLite reports that flag only
  // where NOT NULL is declared.
  const std::map<std::string, std::vector<std::string>> tables = {
      {"migrations",
       {"id INTEGER pk", "name TEXT notnull", "applied_at DATETIME default CURRENT_TIMESTAMP"}},
      {"scans",
       {"id TEXT pk", "scan_type TEXT notnull", "status TEXT notnull default 'pending'",
        "started_at DATETIME", "completed_at DATETIME", "threats_found INTEGER default 0",
        "files_scanned INTEGER default 0", "created_at DATETIME default CURRENT_TIMESTAMP"}},
      {"threats",
       {"id TEXT pk", "scan_id TEXT", "name TEXT notnull", "severity TEXT notnull default 'medium'",
        "file_path TEXT", "detected_at DATETIME default CURRENT_TIMESTAMP",
        "status TEXT default 'detected'", "action_taken TEXT"}},
      {"settings",
       {"key TEXT pk", "value TEXT notnull", "updated_at DATETIME default CURRENT_TIMESTAMP"}},
      {"server_config",
       {"id INTEGER pk", "server_url TEXT", "api_key TEXT", "heartbeat_interval INTEGER default 60",
        "enabled BOOLEAN default false", "last_connected DATETIME",
        "created_at DATETIME default CURRENT_TIMESTAMP",
        "updated_at DATETIME default CURRENT_TIMESTAMP"}},
      {"endpoint_info",
       {"id INTEGER pk", "endpoint_id TEXT notnull", "hostname TEXT", "os_name TEXT",
        "os_version TEXT", "cpu_cores INTEGER", "total_memory_gb REAL",
        "registered_at DATETIME default CURRENT_TIMESTAMP",
        "last_updated DATETIME default CURRENT_TIMESTAMP"}},
      {"activity_log",
       {"id TEXT pk", "event_type TEXT notnull", "title TEXT notnull", "description TEXT",
        "severity TEXT default 'low'", "module TEXT",
        "timestamp DATETIME default CURRENT_TIMESTAMP", "metadata TEXT"}},
      {"firewall_rules",
       {"id TEXT pk", "name TEXT notnull", "enabled BOOLEAN default true", "direction TEXT notnull",
        "action TEXT notnull", "protocol TEXT default 'any'", "local_port TEXT", "remote_port TEXT",
        "remote_address TEXT", "application TEXT", "description TEXT",
        "is_custom BOOLEAN default true", "created_at DATETIME default CURRENT_TIMESTAMP",
        "updated_at DATETIME default CURRENT_TIMESTAMP"}},
      {"network_connections_log",
       {"id INTEGER pk", "process_name TEXT", "process_id INTEGER", "local_address TEXT",
        "local_port INTEGER", "remote_address TEXT", "remote_port INTEGER", "protocol TEXT",
        "state TEXT", "bytes_sent INTEGER default 0", "bytes_received INTEGER default 0",
        "first_seen DATETIME default CURRENT_TIMESTAMP",
        "last_seen DATETIME default CURRENT_TIMESTAMP", "is_suspicious BOOLEAN default false",
        "notes TEXT"}},
      {"compliance_records",
       {"seq INTEGER pk", "kind TEXT notnull", "id TEXT notnull", "body TEXT notnull"}},
      {"compliance_state",
       {"singleton INTEGER pk", "gdpr_score TEXT notnull", "hipaa_score TEXT notnull",
        "created_at TEXT notnull"}},
      {"encrypted_files",
       {"id TEXT pk", "original_name TEXT notnull", "original_path TEXT notnull",
        "encrypted_path TEXT notnull", "original_size INTEGER", "encrypted_size INTEGER",
        "algorithm TEXT default 'AES-256-GCM'", "encrypted_at DATETIME default CURRENT_TIMESTAMP",
        "last_accessed DATETIME"}},
  };
  for (const auto& [table, columns] : tables) {
    EXPECT_EQ(describe_columns(file, table), columns) << table;
  }
  // UNIQUE constraints show up as automatic indexes; AUTOINCREMENT as its sequence table.
  EXPECT_EQ(file.column("SELECT l.name || '.' || i.name FROM sqlite_master l, "
                        "pragma_index_list(l.name) i WHERE l.type = 'table' AND i.\"unique\" "
                        "AND i.origin = 'u' ORDER BY 1"),
            (std::vector<std::string>{"compliance_records.sqlite_autoindex_compliance_records_1",
                                      "endpoint_info.sqlite_autoindex_endpoint_info_1",
                                      "migrations.sqlite_autoindex_migrations_1"}));
  // SQLite creates this table by itself when the first AUTOINCREMENT table is declared, and it is
  // shared by all of them.
  EXPECT_EQ(file.value("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'"), "1");
  // from, table and to are SQL keywords, hence the quotes. SET NULL means that deleting a scan
  // keeps its threats and clears their scan_id.
  EXPECT_EQ(file.rows("SELECT \"from\", \"table\", \"to\", on_delete "
                      "FROM pragma_foreign_key_list('threats')"),
            (std::vector<std::vector<std::string>>{{"scan_id", "scans", "id", "SET NULL"}}));
}

TEST(DatabaseSchema, FirstMigrationWritesTheSixDefaultSettings) {
  TempAppData app_data;
  ASSERT_EQ(app_data.restart(), kAllMigrationLines);
  SqliteFile file(app_data.database_file());
  // Sorting by rowid gives the order of insertion. The value column is text, so switches are
  // stored as the words true and false.
  EXPECT_EQ(file.rows("SELECT key, value FROM settings ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"theme", "dark"},
                                                   {"auto_start", "false"},
                                                   {"real_time_protection", "true"},
                                                   {"auto_update", "true"},
                                                   {"notifications_enabled", "true"},
                                                   {"scan_on_startup", "false"}}));
  EXPECT_EQ(file.value("SELECT count(*) FROM settings WHERE updated_at IS NULL"), "0");
}

TEST(DatabaseSchema, ForeignKeysAreEnforcedOnTheProgramsConnection) {
  TempAppData app_data;
  ASSERT_EQ(app_data.restart(), kAllMigrationLines);
  // SQLite turns foreign key checks on per connection, so the insert has to go through the
  // program's own connection; SqliteFile would prove nothing about it. The last argument is the
  // answer when no database is open, and its text differs from the error expected below.
  auto orphan = Database::instance().with_connection(
      [](sql::Connection& db) {
        return db.execute_script(
            "INSERT INTO threats (id, scan_id, name) VALUES ('t1', 'no-such-scan', 'x')");
      },
      sql::Result<void>(std::unexpected("no database")));
  // error() may be read only when the result holds no value, so this has to stop the test.
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error(), "FOREIGN KEY constraint failed");
}

TEST(DatabaseMigrations, ASettingWrittenBeforeTheFirstMigrationKeepsItsValue) {
  TempAppData app_data;
  // SQLite creates a missing file but not a missing folder.
  std::filesystem::create_directories(app_data.database_file().parent_path());
  {
    // The inner scope closes this connection before the program opens the same file.
    SqliteFile file(app_data.database_file());
    file.exec(
        "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL, "
        "updated_at DATETIME DEFAULT CURRENT_TIMESTAMP);"
        "INSERT INTO settings (key, value) VALUES ('theme', 'light');");
  }
  // All four migrations still run: a table that is already there does not count as a migration
  // applied.
  ASSERT_EQ(app_data.restart(), kAllMigrationLines);
  SqliteFile file(app_data.database_file());
  EXPECT_EQ(file.value("SELECT value FROM settings WHERE key = 'theme'"), "light");
  EXPECT_EQ(file.value("SELECT value FROM settings WHERE key = 'auto_start'"), "false");
  // The existing theme row plus the five defaults that were missing. A second theme row is ruled
  // out by the primary key.
  EXPECT_EQ(file.value("SELECT count(*) FROM settings"), "6");
}

TEST(DatabaseMigrations, AScriptThatFailsPartWayRunsAgainFromItsFirstStatement) {
  TempAppData app_data;
  const auto path = app_data.folder() / "custom.db";
  // m2 fails at its third statement, since there is no table named later. Its CREATE statements
  // use IF NOT EXISTS and can be repeated, while each run of the plain INSERT adds a row and so
  // counts the attempts.
  const Migration migrations[] = {
      {"m1", "CREATE TABLE IF NOT EXISTS first (x);"},
      {"m2",
       "CREATE TABLE IF NOT EXISTS second (x);\n"
       "INSERT INTO second VALUES (1);\n"
       "INSERT INTO later (y) VALUES (2);\n"
       "CREATE TABLE IF NOT EXISTS fourth (z);"},
  };

  std::ostringstream progress;
  auto failed = open_database_at(path, migrations, progress);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "no such table: later");
  // m1 was finished and reported before m2 failed; the failing script gets no line of its own.
  EXPECT_EQ(progress.str(), "Applied migration: m1\n");
  EXPECT_FALSE(Database::instance().is_open());
  {
    SqliteFile file(path);
    EXPECT_EQ(file.column("SELECT name FROM migrations"), std::vector<std::string>{"m1"});
    // The statements before the failure stay in the file, although m2 is not recorded as applied.
    // A migration must therefore be written so that it can run again over its own partial result.
    EXPECT_EQ(file.value("SELECT count(*) FROM second"), "1");
    EXPECT_EQ(file.value("SELECT count(*) FROM sqlite_master WHERE name = 'fourth'"), "0");
    // Supplies the table that m2 lacked, so the second attempt can get past the failing statement.
    file.exec("CREATE TABLE later (y)");
  }

  // A fresh stream, so that a line for m1 here would mean it had been run twice.
  std::ostringstream again;
  ASSERT_TRUE(open_database_at(path, migrations, again));
  EXPECT_EQ(again.str(), "Applied migration: m2\n");
  EXPECT_TRUE(Database::instance().is_open());
  SqliteFile file(path);
  EXPECT_EQ(file.column("SELECT name FROM migrations ORDER BY id"),
            (std::vector<std::string>{"m1", "m2"}));
  EXPECT_EQ(file.value("SELECT count(*) FROM second"), "2");  // its first statements ran again
  EXPECT_EQ(file.value("SELECT count(*) FROM sqlite_master WHERE name = 'fourth'"), "1");
}

TEST(DatabaseLocation, WithoutAppDataTheFileGoesToThePlatformConfigurationFolder) {
  TempAppData app_data;
  app_data.env().unset("APPDATA");
  // Pointed into the temporary folder, so the fallback does not reach the real configuration of
  // the user running the test.
  app_data.env().set("XDG_CONFIG_HOME", app_data.folder().string());
  EXPECT_EQ(database_path(), app_data.folder() / "Halvorix" / "halvorix.db");
  std::ostringstream progress;
  // The Halvorix folder is not there beforehand, so opening has to create it as well as the file.
  ASSERT_TRUE(open_database(progress));
  EXPECT_TRUE(std::filesystem::is_regular_file(app_data.folder() / "Halvorix" / "halvorix.db"));
}

// Both functions receive the folder as an argument, because it exists only once the loop has made
// its TempAppData. Being plain function pointers, they accept only lambdas without captures.
struct UnusableCase {
  const char* label;
  void (*prepare)(const std::filesystem::path& folder);
  std::string (*expected_error)(const std::filesystem::path& folder);
};

TEST(DatabaseLocation, AFileThatCannotBeUsedLeavesTheProgramWithoutADatabase) {
  const UnusableCase cases[] = {
      {"APPDATA names a regular file",
       [](const std::filesystem::path& folder) {
         // The unnamed stream closes at the end of the statement, so the file is complete before
         // anything uses it. A path that leads through a regular file cannot be created or opened.
         std::ofstream(folder / "appdata-file") << "not a folder";
         ::setenv("APPDATA", (folder / "appdata-file").c_str(), 1);
       },
       [](const std::filesystem::path& folder) {
         return "unable to open database file: " +
                (folder / "appdata-file" / "Halvorix" / "halvorix.db").string();
       }},
      {"a folder where the file should be",
       [](const std::filesystem::path& folder) {
         // create_directories turns the last part of the path into a folder too, so halvorix.db
         // exists but is not a file.
         std::filesystem::create_directories(folder / "Halvorix" / "halvorix.db");
       },
       [](const std::filesystem::path& folder) {
         return "unable to open database file: " + (folder / "Halvorix" / "halvorix.db").string();
       }},
      {"a file of another kind in its place",
       [](const std::filesystem::path& folder) {
         std::filesystem::create_directories(folder / "Halvorix");
         // SQLite does not read the content when it opens a file, so this case fails at the first
         // access to the data. That is why its message is a different one and names no path.
         std::ofstream(folder / "Halvorix" / "halvorix.db")
             << std::string(4096, 'x') << " certainly not an SQLite file";
       },
       [](const std::filesystem::path&) { return std::string("file is not a database"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempAppData app_data;
    // Has to come after TempAppData has set up the folder and before the open, which reads APPDATA
    // and the file.
    c.prepare(app_data.folder());
    std::ostringstream progress, warnings;
    open_database_at_startup(progress, warnings);
    EXPECT_EQ(progress.str(), "");
    // The warning is the whole stream: one line that ends with the error text of the failed open.
    EXPECT_EQ(warnings.str(), "Warning: Failed to initialize database: " +
                                  c.expected_error(app_data.folder()) + "\n");
    EXPECT_FALSE(Database::instance().is_open());
  }
}

TEST(DatabaseLocation, AFailedOpenKeepsTheConnectionAlreadyHeld) {
  TempAppData app_data;
  ASSERT_EQ(app_data.restart(), kAllMigrationLines);
  std::ostringstream progress;
  // The path itself is usable, so the failure comes from the script, at a point where a second
  // connection is already open.
  const Migration broken[] = {{"broken", "THIS IS NOT SQL"}};
  EXPECT_FALSE(open_database_at(app_data.folder() / "other.db", broken, progress));
  // The failed attempt must give up its own connection without closing the one held before. In the
  // partial-failure test nothing was held, and there the Database stays closed.
  EXPECT_TRUE(Database::instance().is_open());
}

}  // namespace
}  // namespace hx::core
