#pragma once
// A fresh APPDATA folder per test, with the process-wide Database and AppState as a newly
// started process has them, and a second SQLite connection for setting up and inspecting rows.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace hx::test {

// Sets or clears environment variables for a scope and puts the old values back afterwards.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::map<std::string, std::optional<std::string>> saved_;
};

class TempAppData {
 public:
  // Makes the folder, points APPDATA at it and closes any database a previous test opened.
  // Nothing is opened yet.
  TempAppData();
  ~TempAppData();
  TempAppData(const TempAppData&) = delete;
  TempAppData& operator=(const TempAppData&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path database_file() const;
  ScopedEnv& env() { return env_; }

  // Closes the database and starts afresh as a new process would: opens the file again and
  // recreates AppState from it. Answers what the open printed ("Applied migration: " lines);
  // a failed open answers "open failed: " and the error.
  std::string restart();

 private:
  std::filesystem::path folder_;
  ScopedEnv env_;
};

// Brings Database and AppState back to a fresh process's state without opening anything.
void forget_process_state();

// An independent connection to a database file.
class SqliteFile {
 public:
  explicit SqliteFile(const std::filesystem::path& file);
  ~SqliteFile();
  SqliteFile(const SqliteFile&) = delete;
  SqliteFile& operator=(const SqliteFile&) = delete;

  // Runs trusted test SQL; a failure fails the current test.
  void exec(const std::string& sql);
  // Every row, each column as text; NULL is written "NULL".
  std::vector<std::vector<std::string>> rows(const std::string& sql);
  // The first column of each row.
  std::vector<std::string> column(const std::string& sql);
  // The first column of the first row.
  std::string value(const std::string& sql);

 private:
  ::sqlite3* db_ = nullptr;
};

}  // namespace hx::test
