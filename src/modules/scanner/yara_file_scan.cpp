/*
 * Compiles the built-in and custom rule sets, scans a list of files with them on several workers,
 * and folds the hits into one record per rule id. Workers draw list indexes from a shared queue
 * and write each result into the slot of that index, so the results need no lock. The merge starts
 * only after the workers are done and walks the slots in list order, which makes the answer
 * independent of which worker finished first.
 */
#include "modules/scanner/yara_file_scan.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>
#include <optional>
#include <span>

#include <fmt/format.h>

#include "modules/scanner/builtin_yara_rules.h"
#include "modules/scanner/yara_rule_source.h"
#include "modules/scanner/yara_rules.h"
#include "platform/file_prefix.h"
#include "platform/workers.h"

namespace hx::scanner {
namespace {

// Atomic, since it may be set while another thread starts a scan; a scan under way keeps the count
// it began with.
std::atomic<std::size_t> workers_asked{0};

// Everything one file's scan gives: the hits of each set in set order, or the scan's error.
struct FileOutcome {
  // Stays empty, with no error, for a file that could not be read, so the merge passes over it.
  std::vector<std::vector<YaraRuleHit>> hits_per_set;
  std::optional<std::string> error;
};

// Hands out the files in list order. Once a file failed, no later file is handed out: the answer
// is the first failure in the list, and every earlier file must still be scanned to find it.
class FileQueue {
 public:
  explicit FileQueue(std::size_t count) : count_(count) {}
  std::optional<std::size_t> take() {
    // Indexes are claimed in rising order, so when file 5 fails, files 0 to 4 are already taken.
    // Their workers finish them, and a failure at 3 then replaces 5.
    const auto index = next_.fetch_add(1);
    if (index >= count_ || index > first_failure_.load()) return std::nullopt;
    return index;
  }
  void failed(std::size_t index) {
    auto first = first_failure_.load();
    // Keeps the lowest index: a failed exchange reloads `first`, and the loop ends once another
    // worker has stored a smaller one. Failures at 7 and 4 leave 4 in either order.
    while (index < first && !first_failure_.compare_exchange_weak(first, index)) {
    }
  }

 private:
  const std::size_t count_;
  std::atomic<std::size_t> next_{0};
  // The largest value stands for no failure, as no index exceeds it.
  std::atomic<std::size_t> first_failure_{std::numeric_limits<std::size_t>::max()};
};

// A worker's own scanner of each set and its read buffer, both kept from file to file.
struct WorkerTools {
  std::vector<RuleScanner> scanners;
  std::string bytes;
};

FileOutcome scan_file(const std::string& path, WorkerTools& tools) {
  FileOutcome outcome;
  if (!platform::read_file_prefix_into(path, kYaraScanLimit, tools.bytes)) return outcome;
  // The view points into the worker's buffer and is valid only until the next file is read into
  // it.
  const std::span<const std::uint8_t> view(
      reinterpret_cast<const std::uint8_t*>(tools.bytes.data()), tools.bytes.size());
  for (auto& scanner : tools.scanners) {
    auto hits = scanner.scan(view);
    if (!hits) {
      outcome.error = std::move(hits.error());
      return outcome;
    }
    outcome.hits_per_set.push_back(std::move(*hits));
  }
  return outcome;
}

// One worker: running out of memory is the failure of the file it was on.
void scan_worker(const std::vector<std::string>& paths, const std::vector<CompiledRules>& sets,
                 FileQueue& queue, std::vector<FileOutcome>& outcomes) {
  std::optional<std::size_t> index;
  try {
    // Built inside the try because making the scanners allocates too.
    WorkerTools tools{{sets.begin(), sets.end()}, {}};
    while ((index = queue.take())) {
      outcomes[*index] = scan_file(paths[*index], tools);
      if (outcomes[*index].error) queue.failed(*index);
    }
  } catch (const std::bad_alloc&) {
    // No index means the tools could not be built. The worker then takes a file to carry the
    // failure; otherwise, if every worker failed this way, unscanned files would look like files
    // without matches.
    if (!index) index = queue.take();
    if (!index) return;
    outcomes[*index].error = "insufficient memory";
    queue.failed(*index);
  }
}

std::vector<FileOutcome> scan_in_parallel(const std::vector<std::string>& paths,
                                          const std::vector<CompiledRules>& sets) {
  // Sized before the workers start: each writes only its own elements, and the vector never
  // reallocates under them.
  std::vector<FileOutcome> outcomes(paths.size());
  FileQueue queue(paths.size());
  // No more workers than files. The inner max keeps the upper bound from falling below the lower
  // one when the list is empty.
  const auto workers =
      std::clamp<std::size_t>(yara_scan_workers(), 1, std::max<std::size_t>(paths.size(), 1));
  platform::run_on_workers(static_cast<unsigned>(workers),
                           [&](unsigned) { scan_worker(paths, sets, queue, outcomes); });
  return outcomes;
}

YaraStringMatch string_match(const std::string& path, const std::string& identifier,
                             const YaraStringHit::Span& span) {
  // A negative start is shown as 0 and a reversed span as length 0. A span from 16 to 20 reads "4
  // bytes at offset 0x10".
  const auto start = static_cast<std::uint64_t>(std::max<std::int64_t>(span.start, 0));
  const std::int64_t length = span.end >= span.start ? span.end - span.start : 0;
  return {path, start, identifier, fmt::format("{} bytes at offset 0x{:X}", length, start)};
}

}  // namespace

void merge_rule_hits(std::vector<YaraMatch>& results, const std::string& path,
                     const std::vector<YaraRuleHit>& hits) {
  for (const auto& hit : hits) {
    std::vector<YaraStringMatch> matches;
    for (const auto& string : hit.strings) {
      for (const auto& span : string.matches)
        matches.push_back(string_match(path, string.identifier, span));
    }
    // Ids are compared across sets as well as files, so a custom rule named like a built-in one
    // joins its record.
    auto listed = std::find_if(results.begin(), results.end(),
                               [&](const YaraMatch& m) { return m.rule_id == hit.identifier; });
    if (listed != results.end()) {
      listed->matches.insert(listed->matches.end(), std::make_move_iterator(matches.begin()),
                             std::make_move_iterator(matches.end()));
    } else {
      // A rule that matched without any string match still gets a record, with an empty match
      // list.
      results.push_back(
          {hit.identifier, hit.identifier, std::move(matches), severity_of(hit.metadata)});
    }
  }
}

std::expected<std::vector<YaraMatch>, std::string> scan_files_with_yara(
    std::vector<std::string> paths) {
  // The system reads a path only up to its first NUL: such a path names no file of its own.
  auto with_nul = std::ranges::find_if(
      paths, [](const std::string& path) { return path.find('\0') != std::string::npos; });
  if (with_nul != paths.end())
    return std::unexpected("File path contains a NUL character: " + *with_nul);
  std::vector<CompiledRules> sets;
  auto builtin = compile_yara_source(builtin_yara_source);
  if (!builtin) return std::unexpected(std::move(builtin.error()));
  // The built-in set goes first, and this order carries through the scanners to the hits of each
  // file.
  sets.push_back(std::move(*builtin));
  if (const auto custom_source = custom_yara_source(); !custom_source.empty()) {
    auto custom = compile_yara_source(custom_source);
    if (!custom) return std::unexpected(std::move(custom.error()));
    sets.push_back(std::move(*custom));
  }

  const auto outcomes = scan_in_parallel(paths, sets);
  std::vector<YaraMatch> results;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Files never handed out after a failure have empty outcomes, but they lie behind the failed
    // one, so this return comes before they are reached.
    if (outcomes[i].error)
      return std::unexpected(
          fmt::format("YARA scan error on {}: {}", paths[i], *outcomes[i].error));
    for (const auto& hits : outcomes[i].hits_per_set) merge_rule_hits(results, paths[i], hits);
  }
  return results;
}

std::size_t yara_scan_workers() {
  // Capped before the cast to unsigned, where a huge count could wrap round to a small one or to
  // 0, the default.
  const auto asked = std::min<std::size_t>(workers_asked.load(), platform::kMostWorkers);
  return std::clamp<std::size_t>(platform::worker_count(static_cast<unsigned>(asked)), 1,
                                 yara_scan_slots());
}

void set_yara_scan_workers(std::size_t count) {
  workers_asked.store(count);
}

}  // namespace hx::scanner
