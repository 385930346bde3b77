/*
 * Wraps SQLite's C calls so that owners release the handles and failures come back as text. A
 * Connection opens the database and prepares Statements; a Statement is bound, stepped and then
 * read column by column, which makes sense only while its last step() answered true. Each
 * Statement also keeps a plain pointer to its connection's handle, where SQLite holds error
 * messages and change counts, so the Connection must outlive the use of its Statements.
 */
#include "core/storage/sqlite.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include <limits>
#include <utility>

namespace hx::core::sql {
namespace {

std::string_view storage_class(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "an integer";
    case SQLITE_FLOAT:
      return "a real number";
    case SQLITE_TEXT:
      return "text";
    case SQLITE_BLOB:
      return "a blob";
    default:
      return "NULL";
  }
}

}  // namespace

void Connection::Close::operator()(sqlite3* db) const {
  // The v2 call accepts a connection that still has statements and puts off the real close until
  // the last one is finalized.
  sqlite3_close_v2(db);
}

void Statement::Finalize::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

Result<Connection> Connection::open(const std::string& path) {
  // c_str() is read only up to the first NUL, so a path of "a.db", NUL, "x" would open "a.db"
  // instead.
  if (path.find('\0') != std::string::npos)
    return std::unexpected("unable to open database file: the path holds a NUL character");
  sqlite3* db = nullptr;
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  // SQLite usually hands out a handle even when opening fails; owning it before the check closes
  // it on the error path too.
  Connection connection(db);
  if (rc != SQLITE_OK) {
    // Without a handle, as when memory runs out, only the result code can be described.
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return std::unexpected(fmt::format("{}: {}", message, path));
  }
  sqlite3_extended_result_codes(db, 1);
  // A call that meets a lock keeps retrying for up to about 5000 ms before it fails as busy.
  sqlite3_busy_timeout(db, 5000);
  return connection;
}

std::string Connection::last_error() const {
  return sqlite3_errmsg(handle_.get());
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  // The length is passed because a string_view need not end in NUL.
  if (sqlite3_prepare_v2(handle_.get(), sql.data(), static_cast<int>(sql.size()), &statement,
                         nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return std::unexpected(last_error());
  }
  // Blank or comment-only SQL compiles without an error to a null statement.
  if (statement == nullptr) return std::unexpected("no SQL statement to run");
  return Statement(statement, handle_.get());
}

// Each statement is compiled only after the one before it has run, so a later one may use a table
// that an earlier one created. No transaction is opened here: when one fails, the effects of those
// before it are not undone by this method.
Result<void> Connection::execute_script(std::string_view script) {
  const char* next = script.data();
  const char* const end = script.data() + script.size();
  while (next < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(handle_.get(), next, static_cast<int>(end - next), &raw, &tail) !=
        SQLITE_OK) {
      sqlite3_finalize(raw);
      return std::unexpected(last_error());
    }
    // For "A; B;" the second pass starts at " B;". This must come before the null check, or
    // `continue` would compile the same blanks forever.
    next = tail;
    if (raw == nullptr) continue;  // only blanks or comments were left
    Statement statement(raw, handle_.get());
    if (auto done = statement.run(); !done) return done;
  }
  return {};
}

std::string Statement::error() const {
  return sqlite3_errmsg(db_);
}

std::string Statement::wrong_type(int column, std::string_view expected) const {
  const char* name = sqlite3_column_name(handle_.get(), column);
  return fmt::format("column `{}` holds {} where {} was expected", name ? name : "?",
                     storage_class(sqlite3_column_type(handle_.get(), column)), expected);
}

Result<void> Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's view may end before step().
  if (sqlite3_bind_text64(handle_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8) != SQLITE_OK)
    return std::unexpected(error());
  return {};
}

Result<void> Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(handle_.get(), index, value) != SQLITE_OK) return std::unexpected(error());
  return {};
}

Result<bool> Statement::step() {
  switch (sqlite3_step(handle_.get())) {
    case SQLITE_ROW:
      return true;
    case SQLITE_DONE:
      return false;
    default:
      return std::unexpected(error());
  }
}

Result<void> Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return {};
  }
}

std::int64_t Statement::changed_rows() const {
  return sqlite3_changes64(db_);
}

Result<std::string> Statement::text(int column) const {
  // Checked before the read, since sqlite3_column_text would convert a number to text and answer
  // NULL with a null pointer.
  if (sqlite3_column_type(handle_.get(), column) != SQLITE_TEXT)
    return std::unexpected(wrong_type(column, "text"));
  const auto* bytes = sqlite3_column_text(handle_.get(), column);
  // Asked for after the text, so it counts the bytes of that UTF-8 form; using it keeps NULs
  // inside the value.
  const int size = sqlite3_column_bytes(handle_.get(), column);
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

Result<std::optional<std::string>> Statement::optional_text(int column) const {
  if (sqlite3_column_type(handle_.get(), column) == SQLITE_NULL) return std::nullopt;
  return text(column);
}

Result<std::int64_t> Statement::int64(int column) const {
  if (sqlite3_column_type(handle_.get(), column) != SQLITE_INTEGER)
    return std::unexpected(wrong_type(column, "an integer"));
  return sqlite3_column_int64(handle_.get(), column);
}

Result<std::int32_t> Statement::int32(int column) const {
  auto value = int64(column);
  if (!value) return std::unexpected(std::move(value.error()));
  // 2147483648 is refused here, where the cast below would turn it into -2147483648.
  if (!std::in_range<std::int32_t>(*value)) {
    const char* name = sqlite3_column_name(handle_.get(), column);
    return std::unexpected(
        fmt::format("column `{}` holds {}, outside the 32-bit range", name ? name : "?", *value));
  }
  return static_cast<std::int32_t>(*value);
}

Result<std::int32_t> query_int32(Connection& connection, std::string_view sql) {
  auto statement = connection.prepare(sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  auto row = statement->step();
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::unexpected(fmt::format("no row answered: {}", sql));
  return statement->int32(0);
}

}  // namespace hx::core::sql
