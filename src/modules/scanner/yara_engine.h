#pragma once
// The one place that speaks to libyara: compiling a source text, and scanning bytes with the
// compiled rules. Includes are refused by every compiler, so a source reaches no file; no
// time-out is set and the library's own match limits apply.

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

// Scans `bytes` with a new scanner over `rules`: the matching rules in the scanner's order, or
// the scanner's error text.
[[nodiscard]] std::expected<std::vector<YaraRuleHit>, std::string> scan_bytes(
    const CompiledRules& rules, std::span<const std::uint8_t> bytes);

}  // namespace hx::scanner
