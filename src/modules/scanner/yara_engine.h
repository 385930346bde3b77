#pragma once
// The one place that speaks to libyara: compiling a source text, and scanning bytes with the
// compiled rules. Includes are refused by every compiler, so a source reaches no file. Every scan
// has a time-out, and only as many scans run at once as the machine has cores: a rule whose
// condition loops over the file would otherwise hold a core, and its memory, for ever.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hx::scanner {

// "libyara 4.2.3": the library this program was built with.
std::string yara_engine_name();

// A compiled rule set; movable, freed with its last owner.
class CompiledRules {
 public:
  struct Handle;
  explicit CompiledRules(std::shared_ptr<Handle> handle) : handle_(std::move(handle)) {}
  const Handle& handle() const { return *handle_; }

 private:
  std::shared_ptr<Handle> handle_;
};

// The rule set, or "YARA compilation error: " and the compiler's report of its first error
// (warnings are not errors).
[[nodiscard]] std::expected<CompiledRules, std::string> compile_yara_source(
    std::string_view source);

struct YaraMeta {
  std::string key;
  std::optional<std::string> text;  // none for numbers and booleans
};

struct YaraStringHit {
  std::string identifier;  // with its dollar sign
  struct Span {
    std::int64_t start = 0;
    std::int64_t end = 0;
  };
  std::vector<Span> matches;  // in the scanner's order
};

// A matching rule that is not private: its metadata in source order, its strings that are not
// private in source order, each with its matches.
struct YaraRuleHit {
  std::string identifier;
  std::vector<YaraMeta> metadata;
  std::vector<YaraStringHit> strings;
};

// How long one scan of one file's bytes may run: 10 s unless lowered (tests do). The library
// counts whole seconds, so the limit is at least one.
inline constexpr std::chrono::seconds kDefaultYaraScanTimeLimit{10};
std::chrono::seconds yara_scan_time_limit();
void set_yara_scan_time_limit(std::chrono::seconds limit);

// The scanner's error text for a scan that ran out of time.
inline constexpr std::string_view kYaraScanTimedOut = "scan timed out";

// How many file scans may run at once (the machine's cores, below the library's 32), and how
// many run now; the others wait their turn.
std::size_t yara_scan_slots();
std::size_t yara_scans_running();

// Scans `bytes` with a new scanner over `rules`, within `time_limit`: the matching rules in the
// scanner's order, or the scanner's error text.
[[nodiscard]] std::expected<std::vector<YaraRuleHit>, std::string> scan_bytes(
    const CompiledRules& rules, std::span<const std::uint8_t> bytes,
    std::chrono::seconds time_limit = yara_scan_time_limit());

// One worker's scanner over a compiled set, kept across the files it scans one after another: a
// scan through it waits for a slot and keeps the time-out, as `scan_bytes` does. Used by one
// thread at a time.
class RuleScanner {
 public:
  explicit RuleScanner(const CompiledRules& rules);
  ~RuleScanner();
  RuleScanner(RuleScanner&&) noexcept;
  RuleScanner& operator=(RuleScanner&&) noexcept;

  // The matching rules in the scanner's order, or the scanner's error text.
  [[nodiscard]] std::expected<std::vector<YaraRuleHit>, std::string> scan(
      std::span<const std::uint8_t> bytes,
      std::chrono::seconds time_limit = yara_scan_time_limit());

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Every rule a compiled set defines, private and global ones too, in source order.
struct DefinedRule {
  std::string identifier;
  bool is_global = false;
  bool is_private = false;
};
std::vector<DefinedRule> defined_rules(const CompiledRules& rules);

// Scans `bytes` within `time_limit` only to see which modules the set imports: their names in the
// order the scan loads them, or the scanner's error text. A compiled set keeps no list of its
// imports; each scan loads them. Such trial scans wait for no file scan, only for each other.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> modules_imported_by_scan(
    const CompiledRules& rules, std::span<const std::uint8_t> bytes,
    std::chrono::seconds time_limit);

}  // namespace hx::scanner
