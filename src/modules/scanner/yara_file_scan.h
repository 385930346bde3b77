#pragma once
// The YARA file scan: chosen files against the built-in rules, then against the user's rules
// that take part, all compiled afresh for each scan.

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "modules/scanner/scanner_records.h"
#include "modules/scanner/yara_engine.h"

namespace hx::scanner {

// Only this much of a file is read and scanned: 10 MiB.
inline constexpr std::size_t kYaraScanLimit = 10'485'760;

// How many workers one scan of a file list uses: platform::worker_count(), lowered by
// `set_yara_scan_workers`, and never more than the scan slots, which every running scan shares
// file by file.
std::size_t yara_scan_workers();
// 0 returns to the default.
void set_yara_scan_workers(std::size_t count);

// One record per matching rule id, in order of first appearance; its matches run in the order of
// the files, then of the rule sets, then of the strings. A path that is not a readable regular
// file is skipped. Fails with "File path contains a NUL character: " and the path before any
// work, with the compilation error of either set, or with "YARA scan error on {path}: {reason}"
// and no partial result, naming the first such file in the list. The files are scanned by
// `yara_scan_workers()` workers, each with its own scanner of each set; the answer is the same
// as one worker's.
[[nodiscard]] std::expected<std::vector<YaraMatch>, std::string> scan_files_with_yara(
    std::vector<std::string> paths);

// Adds the hits of one rule set in the file `path` to `results`: a rule id already listed keeps
// its record and severity and gains the new string matches at the end.
void merge_rule_hits(std::vector<YaraMatch>& results, const std::string& path,
                     const std::vector<YaraRuleHit>& hits);

}  // namespace hx::scanner
