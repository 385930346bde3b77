// Rule source built from a user's fields: the id, a string identifier and a pattern, taken from
// the input between 0x1E separators (the first byte's low bit asks for "nocase"). Whatever the
// fields, an accepted rule compiles to exactly that one rule, and its pattern matches exactly its
// own bytes.

#include <regex>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "modules/scanner/yara_engine.h"
#include "modules/scanner/yara_rule_source.h"

namespace {

std::vector<std::string> fields_of(std::string_view text, std::size_t count) {
  std::vector<std::string> fields;
  while (fields.size() + 1 < count) {
    const auto end = text.find('\x1e');
    if (end == std::string_view::npos) break;
    fields.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  fields.emplace_back(text);
  fields.resize(count);
  return fields;
}

std::vector<std::string> matching_ids(const hx::scanner::CompiledRules& rules,
                                      std::string_view bytes) {
  auto hits = hx::scanner::scan_bytes(
      rules, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  hx::fuzz::require(hits.has_value(), "a compiled rule scans");
  std::vector<std::string> ids;
  for (const auto& hit : *hits) ids.push_back(hit.identifier);
  return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx::scanner;
  if (size == 0) return 0;
  const auto fields = fields_of(hx::fuzz::as_text(data + 1, size - 1), 3);
  YaraRule rule{fields[0], "fuzzed", "fuzz", "all of them", {}, {}, true};
  YaraString text{fields[1], fields[2], {}};
  if (data[0] & 1) text.modifiers.push_back(RuleText("nocase"));
  rule.strings.push_back(std::move(text));

  if (!check_rule_fields(rule)) return 0;
  static const std::regex identifier("[A-Za-z_][A-Za-z0-9_]{0,127}");
  hx::fuzz::require(std::regex_match(rule.id, identifier), "an accepted id is an identifier");

  auto compiled = compile_yara_source(render_yara_rule(rule));
  // The library refuses an empty text string; every other accepted rule compiles.
  hx::fuzz::require(compiled.has_value() || rule.strings[0].pattern.empty(),
                    "an accepted rule with a pattern compiles");
  if (!compiled) return 0;
  const auto& pattern = rule.strings[0].pattern;
  hx::fuzz::require(matching_ids(*compiled, pattern) == std::vector<std::string>{rule.id},
                    "the pattern matches its own bytes, and only this rule was defined");
  return 0;
}
