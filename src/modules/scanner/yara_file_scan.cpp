#include "modules/scanner/yara_file_scan.h"

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "modules/scanner/builtin_yara_rules.h"
#include "modules/scanner/yara_rule_source.h"
#include "modules/scanner/yara_rules.h"
#include "platform/file_prefix.h"

namespace hx::scanner {
namespace {

YaraStringMatch string_match(const std::string& path, const std::string& identifier,
                             const YaraStringHit::Span& span) {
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
    auto listed = std::find_if(results.begin(), results.end(),
                               [&](const YaraMatch& m) { return m.rule_id == hit.identifier; });
    if (listed != results.end()) {
      listed->matches.insert(listed->matches.end(), std::make_move_iterator(matches.begin()),
                             std::make_move_iterator(matches.end()));
    } else {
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
  sets.push_back(std::move(*builtin));
  if (const auto custom_source = custom_yara_source(); !custom_source.empty()) {
    auto custom = compile_yara_source(custom_source);
    if (!custom) return std::unexpected(std::move(custom.error()));
    sets.push_back(std::move(*custom));
  }

  std::vector<YaraMatch> results;
  for (const auto& path : paths) {
    const auto bytes = platform::read_file_prefix(path, kYaraScanLimit);
    if (!bytes) continue;
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                             bytes->size());
    for (const auto& set : sets) {
      auto hits = scan_bytes(set, view);
      if (!hits)
        return std::unexpected(fmt::format("YARA scan error on {}: {}", path, hits.error()));
      merge_rule_hits(results, path, *hits);
    }
  }
  return results;
}

}  // namespace hx::scanner
