// The compliance records on a scratch database: 10,000 `record_consent` and 10,000
// `report_breach_incident` through the module's functions (each written in its own transaction
// before it answers), the store's loading of those 20,000 records, and two reads over them.
// In the same run Debian's `sqlite3` shell inserts the same JSON texts, one transaction each,
// into a scratch file with the program's pragmas, and selects them back.
//
//   halvorix_compliance_bench [RECORDS_PER_KIND]      (default 10000)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/storage/database.h"
#include "elapsed.h"
#include "modules/compliance/compliance_rows.h"
#include "modules/compliance/compliance_store.h"
#include "modules/compliance/compliance_summary.h"
#include "modules/compliance/gdpr_operations.h"
#include "platform/clock.h"
#include "platform/tool_runner.h"
#include "scratch_folder.h"
#include "support/process_resets.h"

namespace {

using hx::bench::seconds_since;
namespace compliance = hx::compliance;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Applies to each run of the shell separately; the one with all the inserts needs the most room,
// as it commits once per row.
constexpr auto kToolTimeout = std::chrono::minutes(30);
constexpr int kReadRepeats = 20;
// As the program's connection has them: sqlite::Connection::open and open_database_at.
constexpr std::string_view kProgramPragmas = "PRAGMA foreign_keys = ON;\n.timeout 5000\n";

struct Spread {
  double median_us = 0;
  double p99_us = 0;
};

// Takes its own copy to sort, and needs at least one value, since the clamp below has no valid
// range for an empty list.
Spread spread_of(std::vector<double> micros) {
  std::ranges::sort(micros);
  const auto at = [&](double share) {
    // The rank is rounded up and counts from 1. For 20 values the median is the 10th smallest, and
    // p99 has rank 19.8, rounded up to 20, which is the largest.
    const auto rank =
        static_cast<std::size_t>(std::ceil(share * static_cast<double>(micros.size())));
    return micros[std::clamp<std::size_t>(rank, 1, micros.size()) - 1];
  };
  return {at(0.5), at(0.99)};
}

// The work's result is dropped, so a caller that needs it must store it from inside the work.
template <class F>
double micros_of(F&& work) {
  const auto start = Clock::now();
  std::forward<F>(work)();
  return seconds_since(start) * 1e6;
}

// Turns a failed command into an exception, so that no figure is built from calls that wrote
// nothing.
template <class Answer>
void expect_success(const Answer& answer, std::string_view command) {
  if (!answer) throw std::runtime_error(fmt::format("{}: {}", command, answer.error()));
}

// Varies type, purpose data and expiry with the index, so the records are the same kind of mix in
// every run. Record 7 is subject-00007 with type Processing, segment-0 and no expiry.
Spread record_consents(int count) {
  using compliance::ConsentType;
  constexpr ConsentType kTypes[] = {ConsentType::Marketing, ConsentType::Analytics,
                                    ConsentType::Processing, ConsentType::Profiling,
                                    ConsentType::ThirdPartySharing};
  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::optional<compliance::SystemTime> expires;
    // The expiry is worked out before the clock starts, whereas building the call's text arguments
    // is part of the measured time.
    if (i % 2 == 0) expires = hx::platform::clock().now() + std::chrono::hours(24 * 365);
    micros.push_back(micros_of([&] {
      expect_success(
          compliance::record_consent(fmt::format("subject-{:05}@example.org", i), kTypes[i % 5],
                                     "Newsletter and product updates",
                                     {"email", "name", fmt::format("segment-{}", i % 7)}, expires),
          "record_consent");
    }));
  }
  return spread_of(std::move(micros));
}

// The number of people affected cycles below 5,000 and the severity through its four values:
// incident 1,000 gets 13,000 modulo 5,000 = 3,000 and Low.
Spread report_breaches(int count) {
  using compliance::Severity;
  constexpr Severity kSeverities[] = {Severity::Low, Severity::Medium, Severity::High,
                                      Severity::Critical};
  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    micros.push_back(micros_of([&] {
      expect_success(compliance::report_breach_incident(
                         fmt::format("Misdirected export {}", i),
                         "A customer list was sent to the wrong partner and deleted on request",
                         static_cast<std::uint32_t>(i * 13 % 5000),
                         {"Personal Data", "Contact Data"}, kSeverities[i % 4]),
                     "report_breach_incident");
    }));
  }
  return spread_of(std::move(micros));
}

// The stored rows as the program wrote them, in insertion order.
std::vector<compliance::StoredRow> stored_rows() {
  std::vector<compliance::StoredRow> rows;
  for (const auto& r : compliance::get_consent_records()) rows.push_back(compliance::stored_row(r));
  for (const auto& r : compliance::get_breach_incidents())
    rows.push_back(compliance::stored_row(r));
  return rows;
}

// A fresh store, as at a restart: the first use loads every row.
double load_store(std::size_t expected_records) {
  hx::compliance::reset_compliance_store();
  // The read does nothing with the contents, so the measured time is that of the loading it sets
  // off.
  const double micros = micros_of([] { compliance::compliance_store().read([](const auto&) {}); });
  const auto loaded =
      compliance::compliance_store().read([](const compliance::ComplianceContents& c) {
        return c.consent_records.size() + c.breach_incidents.size();
      });
  // A load that missed or doubled records would make the time meaningless for the comparison with
  // the shell's select, so it ends the run.
  if (loaded != expected_records)
    throw std::runtime_error(fmt::format("loaded {} of {} records", loaded, expected_records));
  return micros;
}

// Repeats the read and reports the median, which a single slow repeat doesn't move.
template <class F>
double median_read_micros(F&& read) {
  std::vector<double> micros;
  for (int i = 0; i < kReadRepeats; ++i) micros.push_back(micros_of(read));
  return spread_of(std::move(micros)).median_us;
}

// Makes an SQL string literal by doubling each single quote: it's becomes 'it''s'. Without this, a
// quote in a JSON text would end the literal early and break the script.
std::string sql_text(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

// Runs one script in a new shell process. With -bail the shell stops at the first failing
// statement, and a nonzero exit code becomes an exception carrying the shell's own error text.
hx::platform::ToolOutput run_sqlite3(const fs::path& file, std::string script) {
  auto result = hx::platform::tool_runner().run(
      {"sqlite3", {"-batch", "-bail", file.string()}, std::move(script), kToolTimeout});
  if (!result)
    throw std::runtime_error("sqlite3 (Debian package sqlite3): " + result.error().message);
  if (result->exit_code != 0) throw std::runtime_error("sqlite3: " + result->stderr_text);
  return std::move(*result);
}

// Both times include starting the shell process and opening the file.
struct ShellFigures {
  double insert_us = 0;  // per insert, each its own transaction
  double select_us = 0;  // every row back
};

// The same table as the program's, the same texts, one transaction per insert.
ShellFigures measure_sqlite3(const fs::path& file, const std::vector<compliance::StoredRow>& rows) {
  std::string schema(kProgramPragmas);
  // Taking the table from the program's own migration keeps the two in step when the schema
  // changes. The migration is found by name; if that name changed, no table would be made and the
  // first insert would fail.
  for (const auto& migration : hx::core::builtin_migrations())
    if (migration.name == "004_compliance") schema += migration.script;
  (void)run_sqlite3(file, schema);

  // These settings belong to a connection and aren't stored in the file, so every script starts
  // with them again.
  std::string inserts(kProgramPragmas);
  for (const auto& row : rows) {
    inserts += fmt::format(
        "BEGIN IMMEDIATE;\nINSERT INTO compliance_records (kind, id, body) VALUES ({}, {}, {});\n"
        "COMMIT;\n",
        sql_text(row.kind), sql_text(row.id), sql_text(row.body));
  }
  ShellFigures figures;
  // The script is complete before the clock starts. The shell's start-up is spread over all rows,
  // so this is a mean, unlike the median it is later compared with.
  figures.insert_us =
      micros_of([&] { (void)run_sqlite3(file, inserts); }) / static_cast<double>(rows.size());

  hx::platform::ToolOutput selected;
  figures.select_us = micros_of([&] {
    selected =
        run_sqlite3(file, std::string(kProgramPragmas) +
                              "SELECT kind, id, body FROM compliance_records ORDER BY seq;\n");
  });
  // The shell prints one line per row as long as no value contains a raw newline, so the line
  // count shows whether every row came back.
  const auto lines = static_cast<std::size_t>(std::ranges::count(selected.stdout_text, '\n'));
  if (lines != rows.size())
    throw std::runtime_error(fmt::format("sqlite3 selected {} of {} rows", lines, rows.size()));
  return figures;
}

// Equal to the limit still counts as met: 120 µs against 100 µs is 1.20x, within a limit of 1.5.
// The result is printed and doesn't affect the exit status.
void print_verdict(std::string_view what, double ours, double theirs, double limit) {
  const double ratio = ours / theirs;
  fmt::print("{:<44} {:>6.2f}x  (target <= {:.1f}x)  {}\n", what, ratio, limit,
             ratio <= limit ? "met" : "MISSED");
}

// The order matters: the database must be open before the module's functions are used, the records
// must exist before they are loaded, and the shell gets the very rows the program stored. A failed
// step throws.
int run(int per_kind) {
  hx::bench::ScratchFolder scratch;
  std::ostringstream migrations;
  if (auto opened = hx::core::open_database_at(scratch.path() / "halvorix.db",
                                               hx::core::builtin_migrations(), migrations);
      !opened)
    throw std::runtime_error("open_database_at: " + opened.error());
  (void)compliance::get_compliance_dashboard();  // the store and its state row exist

  fmt::print("{} record_consent and {} report_breach_incident on {}\n\n", per_kind, per_kind,
             scratch.path().string());
  const Spread consent = record_consents(per_kind);
  const Spread breach = report_breaches(per_kind);
  const auto rows = stored_rows();
  // Resets the store as well, so the reads timed below work on contents loaded from the database.
  const double load_us = load_store(rows.size());
  const double breaches_us = median_read_micros([] { (void)compliance::get_breach_incidents(); });
  const double dashboard_us =
      median_read_micros([] { (void)compliance::get_compliance_dashboard(); });
  const ShellFigures shell = measure_sqlite3(scratch.path() / "sqlite3.db", rows);

  fmt::print("{:<44} {:>12} {:>12}\n", "halvorix", "median µs", "p99 µs");
  fmt::print("{:<44} {:>12.1f} {:>12.1f}\n", "record_consent (one transaction each)",
             consent.median_us, consent.p99_us);
  fmt::print("{:<44} {:>12.1f} {:>12.1f}\n", "report_breach_incident (one transaction each)",
             breach.median_us, breach.p99_us);
  fmt::print("{:<44} {:>12.1f}\n", fmt::format("load of {} records (ms)", rows.size()),
             load_us / 1000);
  fmt::print("{:<44} {:>12.1f}\n", "get_breach_incidents (ms, median)", breaches_us / 1000);
  fmt::print("{:<44} {:>12.1f}\n", "get_compliance_dashboard (ms, median)", dashboard_us / 1000);
  fmt::print("\n{:<44} {:>12}\n", "sqlite3 shell, same JSON texts", "");
  fmt::print("{:<44} {:>12.1f}\n", "insert (µs each, one transaction each)", shell.insert_us);
  fmt::print("{:<44} {:>12.1f}\n\n", "select of every row (ms)", shell.select_us / 1000);

  // Both sides are per record here, while the load is compared as one total with the select of all
  // rows.
  print_verdict("record_consent median / sqlite3 insert", consent.median_us, shell.insert_us, 1.5);
  print_verdict("report_breach_incident median / sqlite3 insert", breach.median_us, shell.insert_us,
                1.5);
  print_verdict("load / sqlite3 select", load_us, shell.select_us, 2.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const int per_kind = argc > 1 ? std::stoi(argv[1]) : 10'000;
    return run(per_kind);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halvorix_compliance_bench: %s\n", e.what());
    return 1;
  }
}
