// The management console through the registry's dispatch: `get_management_dashboard_data` over
// 10,000 instances and 10,000 alerts, and `get_audit_logs` (no limit: the newest 100) over
// 10,000 entries (the most the log keeps), medians of 5. In the same run an in-memory SQLite database holding the same
// rows answers the same six counts and the newest 100 (ORDER BY timestamp DESC, seq LIMIT 100).
// Each command must take no longer than its SQLite reference.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "elapsed.h"
#include "ipc/json.h"
#include "ipc/registry.h"
#include "modules/management/management_commands.h"

namespace {

using hx::ipc::Json;
using Clock = std::chrono::steady_clock;

// An odd count gives median_ms a true middle value: with 5 sorted times, index 5 / 2 = 2 has two
// on either side.
constexpr int kRuns = 5;
constexpr int kInstances = 10'000;
constexpr int kAlerts = 10'000;
// Also passed as the `limit` when fill reads the log back, so that the copy in SQLite covers every
// entry logged here.
constexpr int kAuditEntries = 10'000;

// Times each call separately and returns the middle of the sorted times, so one slow outlier does
// not shift the result. An exception from `call` passes through and ends the measurement.
double median_ms(const std::function<void()>& call) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    call();
    times.push_back(hx::bench::seconds_since(start) * 1e3);
  }
  std::ranges::sort(times);
  return times[times.size() / 2];
}

// Holds its own registry with the management commands in it, so each call below takes the same
// dispatch path. `run` is const: the state that commands change is not seen through this class.
class Console {
 public:
  Console() { hx::management::register_management_commands(registry_); }
  Json run(const std::string& command, const Json& args = Json::object()) const {
    // The lookup result is used directly, so `command` must be a name that the constructor
    // registered.
    auto reply = registry_.find(command)->run(args);
    // A failed command becomes an exception carrying its reply, so that main stops instead of
    // timing an early failure as if it were a quick answer.
    if (reply.outcome != hx::ipc::Outcome::Success)
      throw std::runtime_error(command + ": " + reply.value.dump());
    return reply.value;
  }

 private:
  hx::ipc::Registry registry_;
};

// Owns one in-memory database, which lives exactly as long as this object: closing the connection
// discards the rows.
class Sqlite {
 public:
  Sqlite() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
    exec(
        "CREATE TABLE instances(id TEXT PRIMARY KEY, name TEXT, endpoint TEXT, status TEXT);"
        "CREATE TABLE alerts(seq INTEGER PRIMARY KEY, id TEXT, title TEXT, resolved INTEGER);"
        "CREATE TABLE users(id TEXT PRIMARY KEY);"
        "CREATE TABLE policies(id TEXT PRIMARY KEY);"
        "CREATE TABLE audit(seq INTEGER PRIMARY KEY, id TEXT, timestamp INTEGER, user_id TEXT,"
        " action TEXT, resource TEXT, details TEXT, ip_address TEXT, user_agent TEXT);");
  }
  ~Sqlite() { sqlite3_close(db_); }
  // A copy would hold the same handle and close it a second time, so copying is ruled out.
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;

  // sqlite3_exec runs all the statements in the text, split at semicolons, which is how the
  // constructor creates five tables in one call. Result rows are dropped; `select` is for reading.
  void exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
  }
  // Runs `sql` once per row of `rows`, binding each row's texts and integers in order.
  void insert(const char* sql, const std::vector<std::vector<Json>>& rows) {
    // One transaction around all the rows; otherwise each INSERT would be committed on its own,
    // which is far slower for 10,000 rows.
    exec("BEGIN");
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    for (const auto& row : rows) {
      // SQLite numbers its parameters from 1, so column 0 of the row goes to the first `?`.
      for (int i = 0; i < static_cast<int>(row.size()); ++i) {
        const Json& value = row[static_cast<std::size_t>(i)];
        // Whatever is neither an integer nor null must be a string, because get_ref throws on
        // other types; a boolean has to be turned into 1 or 0 first, as fill does for `resolved`.
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
        if (value.is_number_integer())
          sqlite3_bind_int64(statement, i + 1, value.get<std::int64_t>());
        else if (value.is_null())
          sqlite3_bind_null(statement, i + 1);
        else
          sqlite3_bind_text(statement, i + 1, value.get_ref<const std::string&>().c_str(), -1,
                            SQLITE_TRANSIENT);
      }
      sqlite3_step(statement);
      // A statement must be reset before it can be bound and stepped again. The old bindings
      // survive the reset, so every row has to supply all of its columns.
      sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    exec("COMMIT");
  }
  // Every column of every row as text, as a reader would take them.
  std::vector<std::vector<std::string>> select(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    std::vector<std::vector<std::string>> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      auto& row = rows.emplace_back();
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        // Integers come back converted to decimal text, which main relies on when it compares
        // counts. SQL NULL gives a null pointer, stored here as an empty string.
        const auto* text = sqlite3_column_text(statement, i);
        row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
      }
    }
    sqlite3_finalize(statement);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The columns must stand in the order in which the dashboard's items are iterated, since main
// compares them by position. The two-argument MIN is a scalar function that caps the audit count:
// 10,000 entries give 10.
constexpr const char* kCounts =
    "SELECT (SELECT COUNT(*) FROM instances), (SELECT COUNT(*) FROM instances WHERE status ="
    " 'Online'), (SELECT COUNT(*) FROM users), (SELECT COUNT(*) FROM alerts WHERE resolved = 0),"
    " MIN((SELECT COUNT(*) FROM audit), 10), (SELECT COUNT(*) FROM policies)";
// `seq` settles ties between equal timestamps. Since fill inserts the log oldest first, the lower
// `seq`, meaning the earlier entry, comes first among equals.
constexpr const char* kNewest =
    "SELECT id, timestamp, user_id, action, resource, details, ip_address, user_agent FROM audit"
    " ORDER BY timestamp DESC, seq LIMIT 100";

Json instance_config() {
  return Json::parse(R"({"auto_update":false,"monitoring_enabled":true,"alert_thresholds":
    {"cpu_usage":90,"memory_usage":90,"disk_usage":90,"threat_score":70},"compliance_settings":
    {"gdpr_enabled":false,"hipaa_enabled":false,"pci_dss_enabled":false,"auto_reporting":false}})");
}

// Fills the console through its commands and copies what it holds into SQLite.
void fill(const Console& console, Sqlite& sqlite) {
  const Json config = instance_config();
  for (int i = 0; i < kInstances; ++i) {
    auto id = console.run("register_instance", {{"name", fmt::format("web-{:05}", i)},
                                                {"endpoint", fmt::format("https://web-{}:8443", i)},
                                                {"config", config}});
    // Three in four go online: 7,500 of 10,000, while the other 2,500 keep the status they were
    // registered with.
    if (i % 4 != 0)
      console.run("update_instance_status", {{"instanceId", id}, {"status", "Online"}});
  }
  for (int i = 0; i < kAlerts; ++i) {
    auto id = console.run("create_management_alert", {{"level", "Warning"},
                                                      {"title", fmt::format("Disk {}", i)},
                                                      {"message", "Disk usage above threshold"}});
    // Resolves i = 0, 3, ..., 9999, which is 3,334 alerts, and leaves 6,666 for the count of
    // unresolved ones.
    if (i % 3 == 0) console.run("resolve_management_alert", {{"alertId", id}});
  }
  // The remainders spread the entries over 50 users and 1,000 resources: i = 1234 is user-34 on
  // instance-234.
  for (int i = 0; i < kAuditEntries; ++i)
    console.run("log_audit_event", {{"userId", fmt::format("user-{}", i % 50)},
                                    {"action", "login"},
                                    {"resource", fmt::format("instance-{}", i % 1000)},
                                    {"details", {{"attempt", i}, {"ok", i % 7 != 0}}}});

  // The rows are read back from the console rather than rebuilt from the loops above, because the
  // ids come from its replies and main compares ids.
  std::vector<std::vector<Json>> rows;
  for (const auto& i : console.run("get_managed_instances"))
    rows.push_back({i["id"], i["name"], i["endpoint"], i["status"]});
  sqlite.insert("INSERT INTO instances VALUES (?, ?, ?, ?)", rows);
  rows.clear();
  for (const auto& a : console.run("get_management_alerts"))
    rows.push_back({a["id"], a["title"], Json(a["resolved"].get<bool>() ? 1 : 0)});
  sqlite.insert("INSERT INTO alerts(id, title, resolved) VALUES (?, ?, ?)", rows);
  rows.clear();
  // The whole log, oldest first, with its times as nanoseconds.
  auto log = console.run("get_audit_logs", {{"limit", kAuditEntries}});
  // The reply lists the newest entry first. Reversing it makes the automatically assigned `seq`
  // grow with age order, as the tie-break in kNewest needs.
  std::ranges::reverse(log);
  for (const auto& e : log) {
    auto time = hx::platform::parse_rfc3339(e["timestamp"].get<std::string>());
    // The time is bound as an integer, so ORDER BY compares numbers. `details` is stored as
    // serialized JSON, and the last two columns are null because the events logged above give no
    // address or user agent.
    rows.push_back({e["id"], Json(time->time_since_epoch().count()), e["user_id"], e["action"],
                    e["resource"], e["details"].dump(), nullptr, nullptr});
  }
  sqlite.insert(
      "INSERT INTO audit(id, timestamp, user_id, action, resource, details, ip_address,"
      " user_agent) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      rows);
}

// Prints one comparison; false when the command took longer than SQLite.
bool compare(const char* what, double command_ms, double sqlite_ms) {
  // Equal times pass: 1.2 ms against 1.5 ms is a ratio of 0.8, and exactly 1.0 is still within the
  // limit.
  const double ratio = command_ms / sqlite_ms;
  std::printf("  %-34s %9.3f ms   SQLite %9.3f ms   ratio %.3f %s\n", what, command_ms, sqlite_ms,
              ratio, ratio <= 1.0 ? "" : "(slower than SQLite)");
  return ratio <= 1.0;
}

}  // namespace

// Both sides are filled and checked for equal answers before anything is timed, so the ratios
// compare the same work. The exit code is 1 for a slower command, a mismatch or an exception.
int main() {
  try {
    Console console;
    Sqlite sqlite;
    std::printf("Management console: %d instances, %d alerts, %d audit entries (median of %d)\n",
                kInstances, kAlerts, kAuditEntries, kRuns);
    fill(console, sqlite);

    const Json dashboard = console.run("get_management_dashboard_data");
    const auto counts = sqlite.select(kCounts).at(0);
    std::vector<std::string> from_console;
    // dump() writes a number as plain digits, the same form in which SQLite returns it: 7,500
    // online instances are "7500" on both sides.
    for (const auto& [key, value] : dashboard.items()) from_console.push_back(value.dump());
    if (from_console != counts) throw std::runtime_error("the counts differ from SQLite's");
    const auto newest = console.run("get_audit_logs");
    const auto newest_rows = sqlite.select(kNewest);
    // Compares the number of entries and the ids at both ends, not each entry between them.
    if (newest.size() != newest_rows.size() || newest[0]["id"] != newest_rows[0][0] ||
        newest.back()["id"] != newest_rows.back()[0])
      throw std::runtime_error("the newest entries differ from SQLite's");

    bool within = compare("get_management_dashboard_data",
                          median_ms([&] { console.run("get_management_dashboard_data"); }),
                          median_ms([&] { sqlite.select(kCounts); }));
    // `&=` evaluates its right side even when `within` is already false, so the second comparison
    // is still run and printed.
    within &=
        compare("get_audit_logs (newest 100)", median_ms([&] { console.run("get_audit_logs"); }),
                median_ms([&] { sqlite.select(kNewest); }));
    return within ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "management bench: %s\n", e.what());
    return 1;
  }
}
