#include "modules/scanner/yara_rules.h"

#include <chrono>
#include <cstdint>

#include <fmt/format.h>

#include "core/state/guarded.h"
#include "modules/scanner/builtin_yara_rules.h"
#include "modules/scanner/yara_engine.h"
#include "modules/scanner/yara_rule_source.h"

namespace hx::scanner {
namespace {

using CustomRules = std::vector<YaraRule>;

core::Guarded<CustomRules>& store() {
  static auto* rules = new core::Guarded<CustomRules>;
  return *rules;
}

std::string source_of_participants(const std::vector<YaraRule>& rules) {
  std::string source;
  for (const auto& rule : rules) {
    if (takes_part_in_scans(rule)) source += render_yara_rule(rule);
  }
  return source;
}

YaraRule summary_entry() {
  const auto engine = yara_engine_name();
  return {
      std::string(kBuiltinRulesId),
      fmt::format("Halvorix Built-in Rules ({} rules, {} engine)", kBuiltinYaraRuleCount, engine),
      "malware",
      "see individual rules",
      {},
      {{"author", "Halvorix"},
       {"engine", engine},
       {"description",
        "PE detection, shellcode, PowerShell, credentials, reverse shells, ransomware, "
        "packers, suspicious scripts"}},
      true};
}

std::unexpected<std::string> refused(std::string_view reason) {
  return std::unexpected(fmt::format("YARA compilation error: {}", reason));
}

// The rule's text, compiled alone, must be that one rule: a condition that closes the rule could
// otherwise define rules of its own, among them a global one that silences every other rule.
std::expected<void, std::string> check_defines_only(const CompiledRules& compiled,
                                                    const YaraRule& rule) {
  const auto defined = defined_rules(compiled);
  if (defined.size() != 1) {
    std::string names;
    for (const auto& other : defined) names += (names.empty() ? "" : ", ") + other.identifier;
    return refused(fmt::format("the text of rule {} defines {} rules ({}), not one", rule.id,
                               defined.size(), names));
  }
  const auto& only = defined.front();
  if (only.identifier != rule.id)
    return refused(fmt::format("the text of rule {} defines rule {}", rule.id, only.identifier));
  if (only.is_global) return refused(fmt::format("rule {} is global", rule.id));
  if (only.is_private) return refused(fmt::format("rule {} is private", rule.id));
  return {};
}

// A trial scan of 1 MiB of zero bytes within 1 s: a rule too slow for that would hold a scan slot
// for the whole time-out on every file. The same scan shows the modules the rule imports.
std::expected<void, std::string> check_trial_scan(const CompiledRules& compiled,
                                                  const YaraRule& rule) {
  static const std::vector<std::uint8_t> zeros(std::size_t{1} << 20);
  const auto imported = modules_imported_by_scan(compiled, zeros, std::chrono::seconds(1));
  if (!imported && imported.error() == kYaraScanTimedOut)
    return refused("rule is too slow to scan");
  if (!imported)
    return refused(fmt::format("rule {} fails to scan: {}", rule.id, imported.error()));
  if (!imported->empty())
    return refused(fmt::format("rule {} imports module \"{}\"", rule.id, imported->front()));
  return {};
}

// Checked before any compilation and again under the write lock that appends.
std::expected<void, std::string> room_for_a_rule(const std::vector<YaraRule>& rules) {
  if (rules.size() < kMaxYaraRules) return {};
  return std::unexpected(
      fmt::format("The YARA rule list is full: it holds at most {} rules", kMaxYaraRules));
}

std::expected<void, std::string> check_compiled_alone(const YaraRule& rule) {
  auto compiled = compile_yara_source(render_yara_rule(rule));
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  if (auto only = check_defines_only(*compiled, rule); !only) return only;
  return check_trial_scan(*compiled, rule);
}

}  // namespace

std::expected<void, std::string> add_yara_rule(YaraRule rule) {
  if (auto room = store().read(room_for_a_rule); !room) return room;
  if (auto fields = check_rule_fields(rule); !fields) return fields;
  if (!rule.condition.empty() && !rule.strings.empty()) {
    if (auto alone = check_compiled_alone(rule); !alone) return alone;
  }
  const bool takes_part = takes_part_in_scans(rule);
  // Checked and appended under one lock, so that the rules taking part always compile together
  // and no scan meets a set that fails.
  return store().with([&](std::vector<YaraRule>& rules) -> std::expected<void, std::string> {
    if (auto room = room_for_a_rule(rules); !room) return room;
    if (takes_part) {
      auto compiled = compile_yara_source(source_of_participants(rules) + render_yara_rule(rule));
      if (!compiled) return std::unexpected(std::move(compiled.error()));
    }
    rules.push_back(std::move(rule));
    return {};
  });
}

std::expected<void, std::string> initialize_yara_rules() {
  return store().with([](std::vector<YaraRule>& rules) -> std::expected<void, std::string> {
    if (auto room = room_for_a_rule(rules); !room) return room;
    auto compiled = compile_yara_source(builtin_yara_source);
    if (!compiled) return std::unexpected(std::move(compiled.error()));
    rules.push_back(summary_entry());
    return {};
  });
}

std::vector<YaraRule> get_yara_rules() {
  return store().read([](const std::vector<YaraRule>& rules) { return rules; });
}

std::string custom_yara_source() {
  return store().read(source_of_participants);
}

void reset_custom_yara_rules() {
  store().reset();
}

}  // namespace hx::scanner
