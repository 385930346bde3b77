#pragma once
// The process's one SQLite connection, and opening it: file, configuration and migrations.
//
// Without a successful open_database the holder stays empty and every store operation gives
// its fixed "no database" answer; that choice is made here, in with_connection, and nowhere else.

#include <expected>
#include <filesystem>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/storage/migrations.h"
#include "core/storage/sqlite.h"
#include "platform/standard_streams.h"

namespace hx::core {

class Database {
 public:
  static Database& instance();

  // Runs `work(connection)` under the lock; without a connection answers `missing` and runs
  // no SQL. The lock is held for the one operation only.
  template <class F, class R>
  R with_connection(F&& work, R missing) {
    std::lock_guard lock(mutex_);
    if (!connection_) return missing;
    return std::forward<F>(work)(*connection_);
  }

  bool is_open();
  // Puts a new connection in place; an earlier one is closed.
  void install(sql::Connection connection);

 private:
  Database() = default;
  // Closes the connection, so that a test can open the file afresh as a new process would.
  // Tests only: declared in tests/support/process_resets.h.
  friend void reset_database();

  std::mutex mutex_;
  std::optional<sql::Connection> connection_;
};

// $APPDATA/Halvorix/halvorix.db; without APPDATA, the platform's per-user configuration folder.
std::filesystem::path database_path();

// Opens database_path(), applies the built-in migrations (one "Applied migration: " line on
// `progress` each) and installs the connection. On failure the holder keeps what it held.
[[nodiscard]] std::expected<void, std::string> open_database(
    std::ostream& progress = platform::standard_output());

// open_database for a given file and migration list.
[[nodiscard]] std::expected<void, std::string> open_database_at(
    const std::filesystem::path& file, std::span<const Migration> migrations,
    std::ostream& progress);

}  // namespace hx::core
