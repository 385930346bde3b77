// The behaviour correlation on a large, fixed body of evidence: the analysis (best of 3), the
// literal nested-loop reading (one run, which must give equal records), and `grep -F -c -f` with
// the same names over the same lower-cased lines, the usual multi-pattern search, side by side.
//
//   halvorix_correlation_bench [LINES]     (connection and file lines each; default 50000)

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/text/tool_text.h"
#include "core/text/unicode_text.h"
#include "elapsed.h"
#include "modules/agent/behavior_patterns.h"
#include "platform/tool_runner.h"
#include "scratch_folder.h"
#include "support/literal_correlation.h"

namespace {

using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// Also the number of process lines, as generate writes one for each name.
constexpr std::size_t kNames = 10'000;
constexpr int kRepeats = 3;
constexpr double kSpeedOverLiteral = 20;  // the analysis must be at least this much faster
constexpr double kTimeOverGrep = 10;      // and take at most this many times grep's time

struct Evidence {
  Lines names;
  Lines processes;
  Lines connections;
  Lines files;
};

// Lower-case letters only, which matters for the names: grep looks for them as they are in lines
// that were lower-cased.
std::string word(std::mt19937& random, std::size_t length) {
  std::string text(length, 'a');
  for (char& c : text) c = static_cast<char>('a' + random() % 26);
  return text;
}

// Distinct names; one line in twenty names one of them, a few touch sensitive paths or ports.
Evidence generate(std::size_t lines) {
  // The fixed seed gives one build the same evidence on each run. Adding, removing or reordering
  // draws changes everything generated after them, so figures from before and after such a change
  // are for different data.
  std::mt19937 random(2024);
  Evidence e;
  for (std::size_t i = 0; i < kNames; ++i) {
    // The index after the six letters keeps names distinct even when the letters repeat.
    e.names.push_back(fmt::format("{}{}.exe", word(random, 6), i));
    e.processes.push_back(fmt::format("{} {} {}", e.names.back(), 1000 + i, 4));
  }
  // With 50,000 lines of each kind, about 5,000 of the 100,000 carry a name.
  const auto maybe_name = [&] {
    return random() % 20 == 0 ? " " + e.names[random() % kNames] : std::string();
  };
  for (std::size_t i = 0; i < lines; ++i) {
    // About one connection in 50 uses port 445, and about one file in 40 lies in the temporary
    // folder, so both kinds of line give the analysis a little to find beyond names.
    e.connections.push_back(
        fmt::format("TCP 10.0.{}.{}:{} 93.184.{}.{}:{} ESTABLISHED {}{}", random() % 256,
                    random() % 256, 49152 + random() % 16000, random() % 256, random() % 256,
                    random() % 50 == 0 ? 445 : 443, random() % 65536, maybe_name()));
    e.files.push_back(fmt::format("C:\\Users\\{}\\{}\\{}.docx{}", word(random, 5),
                                  random() % 40 == 0 ? "AppData\\Local\\Temp" : "Documents",
                                  word(random, 8), maybe_name()));
  }
  return e;
}

void write_lines(const std::filesystem::path& file, const Lines& lines) {
  std::ofstream out(file, std::ios::binary);
  for (const std::string& line : lines) out << line << '\n';
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

struct Row {
  std::string what;
  double seconds;
};

// Lower-casing and writing the files happen before the clock starts. Starting grep and its reading
// of both files are in the measured time, whereas the analysis gets its lines in memory.
double grep_seconds(const Evidence& e) {
  hx::bench::ScratchFolder scratch;
  Lines lowered;
  for (const Lines* list : {&e.connections, &e.files})
    for (const std::string& line : *list) lowered.push_back(hx::core::unicode_lower(line));
  write_lines(scratch.path() / "names.txt", e.names);
  write_lines(scratch.path() / "lines.txt", lowered);
  const auto start = Clock::now();
  auto out =
      hx::platform::tool_runner().run({"grep",
                                       {"-F", "-c", "-f", (scratch.path() / "names.txt").string(),
                                        (scratch.path() / "lines.txt").string()},
                                       {},
                                       std::chrono::minutes(10)});
  const double took = hx::bench::seconds_since(start);
  // grep exits with 1 when no line matches, which is a valid answer here; higher codes mean an
  // error.
  if (!out || out->exit_code > 1) throw std::runtime_error("grep -F did not run");
  fmt::print("grep -F -c: {} lines hold a name\n", hx::core::trim_ascii(out->stdout_text));
  return took;
}

}  // namespace

int main(int argc, char** argv) try {
  const std::size_t lines = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 50'000;
  const Evidence e = generate(lines);
  // Connection and file lines together, 100,000 by default, the basis for every row's lines per
  // second.
  const double total = static_cast<double>(2 * lines);
  fmt::print("{} names, {} connection and {} file lines\n", kNames, lines, lines);

  double best = 1e300;
  std::vector<hx::agent::ThreatPatternAnalysis> fast;
  for (int run = 0; run < kRepeats; ++run) {
    const auto start = Clock::now();
    // Each repeat replaces the records, and those of the last one are compared with the literal
    // reading.
    fast = hx::agent::analyze_behavior_patterns(e.processes, e.connections, e.files);
    best = std::min(best, hx::bench::seconds_since(start));
  }
  const auto start = Clock::now();
  const auto literal = hx::test::literal_behavior_patterns(e.processes, e.connections, e.files);
  const double literal_seconds = hx::bench::seconds_since(start);
  const double grep = grep_seconds(e);

  // The last column divides each time by the best analysis time, so the analysis itself shows 1.00
  // and a slower method more.
  const Row rows[] = {{"analyze_behavior_patterns (best of 3)", best},
                      {"literal nested-loop reading", literal_seconds},
                      {"grep -F -c -f names.txt", grep}};
  fmt::print("{:<40} {:>10} {:>14} {:>16}\n", "", "seconds", "lines/s", "time / analysis");
  for (const Row& row : rows)
    fmt::print("{:<40} {:>10.3f} {:>14.0f} {:>16.2f}\n", row.what, row.seconds, total / row.seconds,
               row.seconds / best);
  // Compares the full lists, so a difference in the order of the records counts as unequal too.
  const bool equal = fast == literal;
  fmt::print("records equal to the literal reading: {}\n", equal ? "yes" : "NO");
  // A literal reading of 5.0 s against a best of 0.2 s is 25.0x and meets the limit of 20.
  fmt::print("speed over the literal reading: {:.1f}x (needs {}x): {}\n", literal_seconds / best,
             kSpeedOverLiteral, literal_seconds / best >= kSpeedOverLiteral ? "met" : "MISSED");
  // Here lower is better: 0.2 s against 0.05 s for grep is 4.00x, within the limit of 10.
  fmt::print("time over grep: {:.2f}x (at most {}x): {}\n", best / grep, kTimeOverGrep,
             best / grep <= kTimeOverGrep ? "met" : "MISSED");
  // Wrong records fail the run; a missed speed target is just printed, since times depend on the
  // machine.
  return equal ? 0 : 1;
} catch (const std::exception& error) {
  fmt::print(stderr, "correlation bench: {}\n", error.what());
  return 1;
}
