// Three lists of arbitrary evidence lines: the correlation never throws, agrees with the literal
// nested-loop reading on small inputs, shows at most ten lines of the later steps while their
// descriptions count them all, and answers the one "normal" record exactly when nothing fired.

#include <charconv>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "modules/agent/behavior_patterns.h"
#include "support/literal_correlation.h"

namespace {

using Lines = std::vector<std::string>;
using hx::agent::ThreatPatternAnalysis;

// Steps whose records show every line; the others show the first ten.
constexpr std::string_view kShowAll[] = {"Suspicious process chain: ", "Persistence mechanism: "};
// The literal reading tries every name against every line; beyond this it takes too long.
constexpr std::size_t kLiteralLines = 48;

std::uint64_t counted(const ThreatPatternAnalysis& record) {
  const std::string& text = record.description;
  const std::size_t at = text.find(": ") + 2;
  std::uint64_t n = 0;
  std::from_chars(text.data() + at, text.data() + text.size(), n);
  return n;
}

void check_counts(const std::vector<ThreatPatternAnalysis>& records) {
  const bool normal = records.size() == 1 && records[0].pattern_type == "normal";
  for (const ThreatPatternAnalysis& record : records) {
    hx::fuzz::require(normal || record.pattern_type != "normal",
                      "the normal record comes alone or not at all");
    if (normal) continue;
    const std::uint64_t n = counted(record);
    hx::fuzz::require(n > 0, "a step's record counts its lines");
    bool all = false;
    for (std::string_view step : kShowAll) all = all || record.description.starts_with(step);
    const std::uint64_t shown = all ? n : std::min<std::uint64_t>(n, 10);
    hx::fuzz::require(record.observed_behaviors.size() == shown,
                      "later steps show ten lines, the count holds them all");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Each line's first byte chooses its list: processes, connections or file access.
  Lines lists[3];
  const std::string_view input = hx::fuzz::as_text(data, size);
  for (std::size_t start = 0; start < input.size();) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(start, end - start);
    if (!line.empty()) lists[static_cast<unsigned char>(line[0]) % 3].emplace_back(line.substr(1));
    start = end + 1;
  }
  const auto records = hx::agent::analyze_behavior_patterns(lists[0], lists[1], lists[2]);
  check_counts(records);
  if (lists[0].size() + lists[1].size() + lists[2].size() <= kLiteralLines) {
    hx::fuzz::require(records == hx::test::literal_behavior_patterns(lists[0], lists[1], lists[2]),
                      "the records equal the literal reading");
  }
  return 0;
}
