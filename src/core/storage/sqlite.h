#pragma once
// A thin owner of SQLite handles. Every value reaches SQL through a bound parameter; failures
// carry SQLite's own message, or a description of the column that could not be read.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// SQLite's own handle types, kept out of this header so that no user of the storage layer sees
// SQLite's interface.
struct sqlite3;
struct sqlite3_stmt;

namespace hx::core::sql {

template <class T>
using Result = std::expected<T, std::string>;

class Statement;

class Connection {
 public:
  // Opens (creating when missing) the file read-write, with URI names allowed and SQLite's
  // own mutex off: the caller serialises every use.
  [[nodiscard]] static Result<Connection> open(const std::string& path);

  [[nodiscard]] Result<Statement> prepare(std::string_view sql);
  // Runs every statement of `script` in order, ignoring the rows they return.
  [[nodiscard]] Result<void> execute_script(std::string_view script);

  std::string last_error() const;

 private:
  struct Close {
    void operator()(sqlite3* db) const;
  };
  explicit Connection(sqlite3* db) : handle_(db) {}

  std::unique_ptr<sqlite3, Close> handle_;
};

class Statement {
 public:
  [[nodiscard]] Result<void> bind(int index, std::string_view text);
  [[nodiscard]] Result<void> bind(int index, std::int64_t value);

  // Binds the values to ?1, ?2, ... in order.
  template <class... V>
  [[nodiscard]] Result<void> bind_all(const V&... values) {
    int index = 0;
    Result<void> result;
    ((result = result ? bind(++index, values) : result), ...);
    return result;
  }

  // True when a row is ready, false when the statement has finished.
  [[nodiscard]] Result<bool> step();
  // Steps to the end, ignoring any rows.
  [[nodiscard]] Result<void> run();
  // How many rows the last finished INSERT, UPDATE or DELETE on this connection changed.
  [[nodiscard]] std::int64_t changed_rows() const;

  // Column readers refuse a value of another storage class, NULL included.
  [[nodiscard]] Result<std::string> text(int column) const;
  [[nodiscard]] Result<std::optional<std::string>> optional_text(int column) const;
  [[nodiscard]] Result<std::int64_t> int64(int column) const;
  [[nodiscard]] Result<std::int32_t> int32(int column) const;

 private:
  friend class Connection;
  struct Finalize {
    void operator()(sqlite3_stmt* statement) const;
  };
  Statement(sqlite3_stmt* statement, sqlite3* db) : handle_(statement), db_(db) {}

  std::string error() const;
  std::string wrong_type(int column, std::string_view expected) const;

  std::unique_ptr<sqlite3_stmt, Finalize> handle_;
  sqlite3* db_;
};

// Steps through every row, turning each into a T with `read_row`; the first failure drops
// the rows read so far.
template <class T, class ReadRow>
[[nodiscard]] Result<std::vector<T>> collect_rows(Statement& statement, ReadRow read_row) {
  std::vector<T> rows;
  for (;;) {
    auto more = statement.step();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return rows;
    Result<T> row = read_row(statement);
    if (!row) return std::unexpected(std::move(row.error()));
    rows.push_back(std::move(*row));
  }
}

// Runs a statement that answers one row with one integer, such as a COUNT(*).
[[nodiscard]] Result<std::int32_t> query_int32(Connection& connection, std::string_view sql);

}  // namespace hx::core::sql
