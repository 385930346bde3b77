/*
 * Gives a test its own application data folder and direct access to SQLite files. TempAppData
 * points APPDATA at a fresh folder and resets the process-wide database and state on both sides of
 * its life, so nothing cached passes from one test to the next. ScopedEnv puts the variables back
 * afterwards. SqliteFile reports its errors as test failures and carries on, so a caller gets an
 * empty result rather than an exception.
 */
#include "support/temp_app_data.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdlib>
#include <sstream>

#include "core/state/app_state.h"
#include "core/storage/database.h"
#include "support/process_resets.h"

namespace hx::test {

ScopedEnv::~ScopedEnv() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

void ScopedEnv::remember(const std::string& name) {
  // Only the first value seen is kept: after set to "a" and then "b", the destructor still
  // restores what stood before "a". An empty optional marks a variable that was not set, as
  // distinct from one set to "".
  if (saved_.contains(name)) return;
  const char* value = std::getenv(name.c_str());
  saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
  remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::unset(const std::string& name) {
  remember(name);
  ::unsetenv(name.c_str());
}

void forget_process_state() {
  core::reset_database();
  core::reset_app_state();
}

TempAppData::TempAppData() {
  std::string pattern = (std::filesystem::temp_directory_path() / "halvorix-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so pattern holds the real folder name only
  // after this call.
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  folder_ = pattern;
  env_.set("APPDATA", folder_.string());
  // Comes after APPDATA is set, so that state loaded from here on belongs to the new folder.
  forget_process_state();
}

TempAppData::~TempAppData() {
  // The connection is closed before its file is removed.
  forget_process_state();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::filesystem::path TempAppData::database_file() const {
  return folder_ / "Halvorix" / "halvorix.db";
}

std::string TempAppData::restart() {
  core::reset_database();
  std::ostringstream progress;
  auto opened = core::open_database(progress);
  // The settings are reloaded from the stored ones, so this follows the opening of the database.
  core::reset_app_state();
  if (!opened) return "open failed: " + opened.error();
  return progress.str();
}

SqliteFile::SqliteFile(const std::filesystem::path& file) {
  // SQLite usually sets the handle even when opening fails, which lets sqlite3_errmsg explain the
  // failure and is why the destructor closes it in either case.
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK)
    ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(db_);
}

SqliteFile::~SqliteFile() {
  sqlite3_close_v2(db_);
}

void SqliteFile::exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << (error ? error : "?");
  }
  // Freeing null is harmless, so the success path needs no test.
  sqlite3_free(error);
}

std::vector<std::vector<std::string>> SqliteFile::rows(const std::string& sql) {
  std::vector<std::vector<std::string>> out;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    return out;
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const auto* text = sqlite3_column_text(statement, i);
      // An SQL NULL comes back as a null pointer and is written as "NULL", the same as a text of
      // those four letters.
      row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    out.push_back(std::move(row));
  }
  sqlite3_finalize(statement);
  return out;
}

std::vector<std::string> SqliteFile::column(const std::string& sql) {
  std::vector<std::string> out;
  for (auto& row : rows(sql)) out.push_back(row.empty() ? "" : row.front());
  return out;
}

// Takes the first column of the first row; further rows are ignored.
std::string SqliteFile::value(const std::string& sql) {
  auto values = column(sql);
  if (values.empty()) {
    ADD_FAILURE() << "no row: " << sql;
    return "";
  }
  return values.front();
}

}  // namespace hx::test
