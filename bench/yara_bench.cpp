// The YARA file scan with the built-in rules against Debian's `yara -p N` (N the scan's worker
// count) and `yara -p 1` on the same rules text and, where ClamAV is installed, `clamscan
// --no-summary --allmatch -d` on that text, over two generated corpora on a tmpfs (/dev/shm when
// present) in one run: large files of up to 10 MiB (512 MiB in all) and 10,000 files of 4 KiB,
// each with rule hits at random offsets. Each figure is the best of three runs; the hits of the
// scan are checked against `yara -s -p N` string by string. Then one memory-forensics pass over
// this machine's processes.
//
//   halvorix_yara_bench [LARGE_MIB [SMALL_FILES]]      (default 512 and 10000)
//   HALVORIX_WORKERS=N lowers the worker count, e.g. to the cores `taskset` leaves.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <expected>
#include <fstream>
#include <iterator>
#include <random>
#include <ranges>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "elapsed.h"
#include "modules/scanner/builtin_yara_rules.h"
#include "modules/scanner/memory_forensics.h"
#include "modules/scanner/yara_file_scan.h"
#include "platform/file_prefix.h"
#include "platform/tool_runner.h"
#include "scratch_folder.h"

namespace {

using hx::bench::seconds_since;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kLargestFile = 10 * kMiB;  // the scan's own limit: every byte is scanned
// With files this small, the cost of opening each one weighs far more than in the large corpus.
constexpr std::uint64_t kSmallFile = 4096;
// Applies to each run of a tool, not to the benchmark as a whole.
constexpr auto kToolTimeout = std::chrono::minutes(30);

// Texts that set off the built-in rules, placed at random offsets.
const std::vector<std::string> kHits = {
    "mimikatz sekurlsa::logonpasswords",
    "UPX0....UPX1",
    "Themida",
    "CreateObject(\"WScript.Shell\") and eval(x)",
    "Your files have been encrypted; pay in bitcoin",
    "meterpreter",
    "powershell -EncodedCommand x; IEX",
    "ncat --connect",
};

// The paths in files start with folder, which is what the tools are told to scan. Hits are matched
// by the path's text, so both must keep the same spelling.
struct Corpus {
  std::string name;
  fs::path folder;
  std::vector<std::string> files;
  std::uint64_t bytes = 0;
};

// One seeded engine feeds every choice, so the same arguments give the same corpora. The order of
// calls is part of that: one more draw anywhere changes all the contents that follow.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : random_(seed) {}

  std::string contents(std::uint64_t size) {
    std::string bytes(size, '\0');
    // Each 64-bit draw fills eight bytes, lowest byte first. The last step takes only what is
    // left: for 13 bytes the second step starts at 8 and writes 5.
    for (std::size_t i = 0; i < size; i += 8) {
      const std::uint64_t word = random_();
      const std::size_t n = std::min<std::size_t>(8, size - i);
      for (std::size_t b = 0; b < n; ++b) bytes[i + b] = static_cast<char>(word >> (8 * b));
    }
    // About one file in four begins like a Windows executable. The texts below are placed from
    // offset 2 on, so they do not overwrite this mark.
    if (size >= 2 && pick(4) == 0) bytes.replace(0, 2, "MZ");
    const auto hits = pick(4);  // 0 to 3
    // The same text may be drawn twice, and a later one may overwrite part of an earlier one. The
    // number drawn is therefore not the number of hits to expect, which is why the scan is
    // compared with yara's results instead.
    for (std::uint64_t h = 0; h < hits; ++h) {
      const auto& hit = kHits[pick(kHits.size())];
      if (hit.size() >= size) continue;
      // The offset runs from 2 to size minus the text's length, so the text ends inside the file
      // and its size stays the same. For "meterpreter" (11 characters) in 4096 bytes, pick(4084)
      // gives 0 to 4083 and the offset is 2 to 4085; 4085 + 11 is 4096.
      bytes.replace(2 + pick(size - hit.size() - 2 + 1), hit.size(), hit);
    }
    return bytes;
  }
  std::uint64_t between(std::uint64_t low, std::uint64_t high) {
    // Both ends are included: between(1, 10) adds 0 to 9 to 1.
    return low + pick(high - low + 1);
  }

 private:
  // The guard keeps an empty range from becoming a division by zero.
  std::uint64_t pick(std::uint64_t below) { return below == 0 ? 0 : random_() % below; }
  std::mt19937_64 random_;
};

void write_bytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

Corpus large_corpus(const fs::path& root, std::uint64_t total, Generator& generate) {
  Corpus corpus{"large", root / "large", {}, 0};
  fs::create_directories(corpus.folder);
  // Files are added until the total is reached, so the corpus can exceed it by less than one file.
  // The bytes counted are those written, and the rates use that figure.
  while (corpus.bytes < total) {
    const auto size = std::min(generate.between(kMiB, kLargestFile), kLargestFile);
    const auto file = corpus.folder / fmt::format("file-{:04}.bin", corpus.files.size());
    write_bytes(file, generate.contents(size));
    corpus.files.push_back(file.string());
    corpus.bytes += size;
  }
  return corpus;
}

Corpus small_corpus(const fs::path& root, std::uint64_t count, Generator& generate) {
  Corpus corpus{"small", root / "small", {}, 0};
  for (std::uint64_t i = 0; i < count; ++i) {
    // A thousand files to a folder, made when its first file comes up: number 2345 goes to
    // 002/file-02345.bin.
    const auto folder = corpus.folder / fmt::format("{:03}", i / 1000);
    if (i % 1000 == 0) fs::create_directories(folder);
    const auto file = folder / fmt::format("file-{:05}.bin", i);
    write_bytes(file, generate.contents(kSmallFile));
    corpus.files.push_back(file.string());
    corpus.bytes += kSmallFile;
  }
  return corpus;
}

// Reads every file once, so that every tool finds them in the page cache.
void warm(const Corpus& corpus) {
  for (const auto& file : corpus.files) (void)hx::platform::read_file_prefix(file, kLargestFile);
}

using FileRule = std::pair<std::string, std::string>;
// File, rule, string identifier, offset.
using StringHit = std::tuple<std::string, std::string, std::string, std::uint64_t>;

// One line of the result table. The corpus and tool texts also serve as the key by which
// print_ratios finds the row to compare with.
struct Row {
  std::string corpus;
  std::string tool;
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  double seconds = 0;
  std::uint64_t hits = 0;  // distinct (file, rule) pairs
  // Left empty for clamscan, whose output lines are only counted.
  std::set<FileRule> pairs;
};

constexpr int kRuns = 3;

// The fastest of three runs, each of which must find the same hits.
template <class Measure>
Row best_of_three(Measure measure) {
  // The first run supplies the whole row; the later ones can only lower its time. Their hit counts
  // must agree, because a run that missed something would not be a fair time.
  Row best = measure();
  for (int run = 1; run < kRuns; ++run) {
    Row next = measure();
    if (next.hits != best.hits)
      throw std::runtime_error(
          fmt::format("{}: {} hits, then {}", best.tool, best.hits, next.hits));
    best.seconds = std::min(best.seconds, next.seconds);
  }
  return best;
}

std::expected<std::vector<hx::scanner::YaraMatch>, std::string> halvorix_scan(
    const Corpus& corpus) {
  return hx::scanner::scan_files_with_yara(corpus.files);
}

Row measure_halvorix(const Corpus& corpus) {
  const auto start = Clock::now();
  auto matches = halvorix_scan(corpus);
  // The clock stops before the matches are gathered into pairs, so this bookkeeping is not charged
  // to the scan.
  const double took = seconds_since(start);
  if (!matches) throw std::runtime_error("scan_files_with_yara: " + matches.error());
  // A rule can match several strings in one file; the set folds them into one pair, the same unit
  // that yara prints without -s.
  std::set<FileRule> pairs;
  for (const auto& rule : *matches)
    for (const auto& m : rule.matches) pairs.emplace(m.file_path, rule.rule_id);
  const auto hits = pairs.size();
  return {corpus.name,
          fmt::format("halvorix, {} workers", hx::scanner::yara_scan_workers()),
          corpus.files.size(),
          corpus.bytes,
          took,
          hits,
          std::move(pairs)};
}

std::set<StringHit> halvorix_string_hits(const Corpus& corpus) {
  // A separate scan outside the timed ones, kept in full detail: each string's identifier and
  // offset, where measure_halvorix keeps only file and rule.
  auto matches = halvorix_scan(corpus);
  if (!matches) throw std::runtime_error("scan_files_with_yara: " + matches.error());
  std::set<StringHit> hits;
  for (const auto& rule : *matches)
    for (const auto& m : rule.matches)
      hits.emplace(m.file_path, rule.rule_id, m.string_identifier, m.offset);
  return hits;
}

std::optional<hx::platform::ToolOutput> run_tool(const std::string& program,
                                                 std::vector<std::string> args) {
  auto result = hx::platform::tool_runner().run({program, std::move(args), {}, kToolTimeout});
  // Only a program that cannot be started gives an empty result, which callers read as "not
  // installed". Other failures of the runner throw. A non-zero exit code is passed on, since its
  // meaning depends on the tool.
  if (!result && result.error().kind == hx::platform::ToolFailure::CannotStart) return std::nullopt;
  if (!result) throw std::runtime_error(program + ": " + result.error().message);
  return *result;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into the caller's text, so that string must outlive them. Empty lines are
  // dropped, among them the one after the final line break: "a\n\nb\n" gives "a" and "b".
  std::vector<std::string_view> lines;
  for (const auto line : std::views::split(text, '\n'))
    if (!std::ranges::empty(line)) lines.emplace_back(line.begin(), line.end());
  return lines;
}

std::string run_yara(const Corpus& corpus, const fs::path& rules, std::size_t threads,
                     bool with_strings) {
  // The options come first, then the rules file, then the folder, which -r makes yara walk with
  // its subfolders.
  std::vector<std::string> args = {"-p", std::to_string(threads), "-r"};
  if (with_strings) args.emplace_back("-s");
  args.push_back(rules.string());
  args.push_back(corpus.folder.string());
  auto output = run_tool("yara", std::move(args));
  // yara is the reference for the hits, so the benchmark ends without it, whereas a missing
  // clamscan is just left out.
  if (!output) throw std::runtime_error("yara is not installed (Debian package yara)");
  if (output->exit_code != 0) throw std::runtime_error("yara: " + output->stderr_text);
  return std::move(output->stdout_text);
}

// "rule path" for each hit.
FileRule file_rule(std::string_view line) {
  // The split is at the first space. A rule name cannot contain one, so a path with spaces stays
  // whole. "SomeRule /tmp/a b" becomes the path "/tmp/a b" and the rule "SomeRule", in the order
  // of FileRule.
  const auto space = line.find(' ');
  return {std::string(line.substr(space + 1)), std::string(line.substr(0, space))};
}

Row measure_yara(const Corpus& corpus, const fs::path& rules, std::size_t threads) {
  const auto start = Clock::now();
  // Held in a named string because the views from lines_of point into it. The time covers the
  // whole process, from its start to the end of its output.
  const auto output = run_yara(corpus, rules, threads, false);
  const double took = seconds_since(start);
  std::set<FileRule> pairs;
  for (const auto line : lines_of(output)) pairs.insert(file_rule(line));
  const auto hits = pairs.size();
  return {corpus.name,
          fmt::format("yara -p {} -r", threads),
          corpus.files.size(),
          corpus.bytes,
          took,
          hits,
          std::move(pairs)};
}

// "rule path", then "0xOFFSET:$identifier: data" for each of its string matches.
std::set<StringHit> yara_string_hits(const Corpus& corpus, const fs::path& rules,
                                     std::size_t threads) {
  std::set<StringHit> hits;
  // The file and rule that the following offset lines belong to. The lines must be read in order,
  // as an offset line names neither.
  FileRule current;
  const auto output = run_yara(corpus, rules, threads, true);
  for (const auto line : lines_of(output)) {
    // A rule name cannot begin with a digit, so a line that starts with "0x" is a string match and
    // no header.
    if (!line.starts_with("0x")) {
      current = file_rule(line);
      continue;
    }
    const auto colon = line.find(':');
    const auto identifier_end = line.find(':', colon + 1);
    std::uint64_t offset = 0;
    // from_chars does not accept the "0x" prefix, so parsing starts two characters in. In
    // "0x1f4:$a: text" it reads 1f4 as 500; the colons are at 5 and 8, so the identifier is the 2
    // characters "$a", with its dollar sign.
    std::from_chars(line.data() + 2, line.data() + colon, offset, 16);
    hits.emplace(current.first, current.second,
                 std::string(line.substr(colon + 1, identifier_end - colon - 1)), offset);
  }
  return hits;
}

// "path: YARA.Rule.UNOFFICIAL FOUND" lines, which clamscan may repeat for one file and rule.
std::optional<Row> measure_clamscan(const Corpus& corpus, const fs::path& rules) {
  const auto start = Clock::now();
  auto output = run_tool("clamscan", {"--no-summary", "--allmatch", "--infected", "-d",
                                      rules.string(), "-r", corpus.folder.string()});
  const double took = seconds_since(start);
  if (!output) return std::nullopt;
  // clamscan ends with 1 when it found something and 0 when it did not; higher codes are errors.
  if (output->exit_code > 1) throw std::runtime_error("clamscan: " + output->stderr_text);
  // A set, so that a repeated line counts once. Each distinct line names a file and a rule, which
  // makes the count comparable with the other rows' hits.
  std::set<std::string> lines;
  std::size_t begin = 0;
  const auto& text = output->stdout_text;
  while (begin < text.size()) {
    // Without a final line break, find returns npos, and the minimum turns that into the end of
    // the text. begin then moves past the end and the loop stops.
    const auto end = std::min(text.find('\n', begin), text.size());
    const auto line = text.substr(begin, end - begin);
    if (line.ends_with(" FOUND")) lines.insert(line);
    begin = end + 1;
  }
  return Row{
      corpus.name, "clamscan --allmatch -d", corpus.files.size(), corpus.bytes, took, lines.size(),
      {}};
}

void print_rows(const std::vector<Row>& rows) {
  fmt::print("{:<7} {:<26} {:>7} {:>9} {:>9} {:>9} {:>10} {:>7}\n", "corpus", "tool", "files",
             "MiB", "seconds", "MiB/s", "files/s", "hits");
  for (const auto& r : rows) {
    const double mib = static_cast<double>(r.bytes) / kMiB;
    // Keeps the divisions below from a zero time; the seconds column still shows the measured
    // value.
    const double seconds = std::max(r.seconds, 1e-9);
    fmt::print("{:<7} {:<26} {:>7} {:>9.1f} {:>9.3f} {:>9.1f} {:>10.0f} {:>7}\n", r.corpus, r.tool,
               r.files, mib, r.seconds, mib / seconds, static_cast<double>(r.files) / seconds,
               r.hits);
  }
  fmt::print("(hits: distinct file and rule pairs)\n");
}

std::string describe(const StringHit& hit) {
  return fmt::format("{} {} {}@0x{:x}", std::get<0>(hit), std::get<1>(hit), std::get<2>(hit),
                     std::get<3>(hit));
}

void compare_string_hits(const Corpus& corpus, const std::set<StringHit>& ours,
                         const std::set<StringHit>& yaras, std::size_t workers) {
  // set_difference needs both inputs sorted by the same order, which std::set gives. Both
  // directions are taken, so a string that only one side found shows up whichever side it is.
  // Differences are printed with one example each and do not stop the run.
  std::vector<StringHit> only_ours, only_yaras;
  std::ranges::set_difference(ours, yaras, std::back_inserter(only_ours));
  std::ranges::set_difference(yaras, ours, std::back_inserter(only_yaras));
  fmt::print("{}: {} string matches, {} the same as `yara -s -p {}`'s\n", corpus.name, ours.size(),
             only_ours.empty() && only_yaras.empty() ? "all" : "NOT all", workers);
  if (!only_ours.empty())
    fmt::print("  {} only here, e.g. {}\n", only_ours.size(), describe(only_ours.front()));
  if (!only_yaras.empty())
    fmt::print("  {} only in yara's, e.g. {}\n", only_yaras.size(), describe(only_yaras.front()));
}

// Each corpus's scan beside `yara -p N` with as many threads as the scan has workers: the goal is
// at least 0.9 times its speed, with the same file and rule pairs.
void print_ratios(const std::vector<Row>& rows, std::size_t workers) {
  // Must be spelled exactly like the label made in measure_yara. If the two drift apart, no row
  // matches and the ratio is left out without a message.
  const auto reference = fmt::format("yara -p {} -r", workers);
  for (const auto& scan : rows) {
    if (!scan.tool.starts_with("halvorix")) continue;
    const auto yara = std::ranges::find_if(
        rows, [&](const Row& r) { return r.corpus == scan.corpus && r.tool == reference; });
    if (yara == rows.end()) continue;
    // Yara's time over ours, so higher is better: 2.0 s for yara and 1.6 s for the scan print
    // 1.25x. Unlike best_of_three, which compares counts, this compares the pairs themselves.
    fmt::print("{:<7} halvorix / yara -p {}: {:.2f}x (goal >= 0.9x), {} file and rule pairs\n",
               scan.corpus, workers, yara->seconds / std::max(scan.seconds, 1e-9),
               scan.pairs == yara->pairs ? "the same" : "NOT the same");
  }
}

void print_memory_pass() {
  // A single pass with no reference tool beside it; the regions and signatures are summed to show
  // how much work the time stands for.
  const auto start = Clock::now();
  const auto results = hx::scanner::scan_process_memory();
  const double took = seconds_since(start);
  std::size_t regions = 0, signatures = 0;
  for (const auto& r : results) {
    regions += r.memory_regions.size();
    signatures += r.detected_signatures.size();
  }
  fmt::print(
      "\nmemory forensics: one pass over {} processes ({} regions, {} signatures) in {:.3f} s\n",
      results.size(), regions, signatures, took);
}

int run(std::uint64_t large_mib, std::uint64_t small_files) {
  // Declared first and so destroyed last; the corpora also go when an exception leaves this
  // function.
  hx::bench::ScratchFolder scratch;
  const auto rules = scratch.path() / "builtin_rules.yar";
  // The built-in rules are written out as text so that yara and clamscan can load them from a
  // file.
  write_bytes(rules, std::string(hx::scanner::builtin_yara_source));

  fmt::print("Generating the corpora in {} ...\n", scratch.path().string());
  // Both corpora draw from this one generator, the large one first, so another LARGE_MIB also
  // changes the contents of the small files.
  Generator generate(20260101);
  const auto start = Clock::now();
  std::vector<Corpus> corpora;
  corpora.push_back(large_corpus(scratch.path(), large_mib * kMiB, generate));
  corpora.push_back(small_corpus(scratch.path(), small_files, generate));
  for (const auto& c : corpora) warm(c);
  fmt::print("Generated {} and {} files in {:.1f} s\n\n", corpora[0].files.size(),
             corpora[1].files.size(), seconds_since(start));

  // Asked once with a cheap call, so that a missing clamscan is known before the long runs and can
  // be mentioned at the end.
  const bool clamscan_present = run_tool("clamscan", {"--version"}).has_value();
  const auto workers = hx::scanner::yara_scan_workers();
  std::vector<Row> rows;
  for (const auto& corpus : corpora) {
    // The detailed comparison comes before the timed runs and outside any clock.
    compare_string_hits(corpus, halvorix_string_hits(corpus),
                        yara_string_hits(corpus, rules, workers), workers);
    rows.push_back(best_of_three([&] { return measure_halvorix(corpus); }));
    rows.push_back(best_of_three([&] { return measure_yara(corpus, rules, workers); }));
    // With a single worker the row above is already `yara -p 1`, and a second one would repeat it.
    if (workers != 1) rows.push_back(best_of_three([&] { return measure_yara(corpus, rules, 1); }));
    if (clamscan_present) {
      // clamscan is timed once, without best_of_three.
      if (auto row = measure_clamscan(corpus, rules)) rows.push_back(std::move(*row));
    }
  }
  fmt::print("\n");
  print_rows(rows);
  print_ratios(rows, workers);
  if (!clamscan_present)
    fmt::print("clamscan: not installed (Debian package clamav), so it is left out\n");
  print_memory_pass();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // An argument that is not a number makes stoull throw, which ends in the handler with code 1,
    // as do a missing yara and hit counts that change between runs. A missed speed goal or
    // differing hits are only printed and still return 0.
    const std::uint64_t large_mib = argc > 1 ? std::stoull(argv[1]) : 512;
    const std::uint64_t small_files = argc > 2 ? std::stoull(argv[2]) : 10'000;
    return run(large_mib, small_files);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halvorix_yara_bench: %s\n", e.what());
    return 1;
  }
}
