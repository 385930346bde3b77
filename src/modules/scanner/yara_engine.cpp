#include "modules/scanner/yara_engine.h"

#include <yara.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <mutex>

#include <fmt/format.h>

#include "core/state/guarded.h"
#include "platform/usable_cores.h"

namespace hx::scanner {

struct CompiledRules::Handle {
  explicit Handle(YR_RULES* compiled) : rules(compiled) {}
  ~Handle() { yr_rules_destroy(rules); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  YR_RULES* rules;
};

namespace {

// The library is set up once per process and never torn down: scans on pool threads may still
// run while the process exits.
bool library_ready() {
  static const bool ready = yr_initialize() == ERROR_SUCCESS;
  return ready;
}

struct FirstError {
  std::optional<std::string> report;
};

void keep_first_error(int level, const char* /*file*/, int line, const YR_RULE* /*rule*/,
                      const char* message, void* user_data) {
  auto* first = static_cast<FirstError*>(user_data);
  if (level != YARA_ERROR_LEVEL_ERROR || first->report) return;
  first->report = fmt::format("line {}: {}", line, message ? message : "unknown error");
}

std::string compilation_error(std::string_view report) {
  return fmt::format("YARA compilation error: {}", report);
}

class Compiler {
 public:
  Compiler() { created_ = yr_compiler_create(&compiler_) == ERROR_SUCCESS; }
  ~Compiler() {
    if (created_) yr_compiler_destroy(compiler_);
  }
  Compiler(const Compiler&) = delete;
  Compiler& operator=(const Compiler&) = delete;
  bool created() const { return created_; }
  YR_COMPILER* get() const { return compiler_; }

 private:
  YR_COMPILER* compiler_ = nullptr;
  bool created_ = false;
};

std::string scan_error_text(int code) {
  switch (code) {
    case ERROR_INSUFFICIENT_MEMORY:
      return "insufficient memory";
    case ERROR_SCAN_TIMEOUT:
      return std::string(kYaraScanTimedOut);
    case ERROR_TOO_MANY_SCAN_THREADS:
      return "too many scan threads";
    case ERROR_CALLBACK_ERROR:
      return "callback error";
    case ERROR_TOO_MANY_MATCHES:
      return "too many matches";
    case ERROR_TOO_MANY_RE_FIBERS:
      return "too many regular expression fibers";
    case ERROR_EXEC_STACK_OVERFLOW:
      return "stack overflow while evaluating a condition";
    case ERROR_DIVISION_BY_ZERO:
      return "division by zero";
    case ERROR_INTERNAL_FATAL_ERROR:
      return "internal fatal error";
    default:
      return fmt::format("error {}", code);
  }
}

// libyara 4.2 hands out its match records from a notebook that packs them without regard to
// their alignment; x86 reads them fine, so only the alignment check is off for this walk.
__attribute__((no_sanitize("alignment"))) YaraRuleHit rule_hit(YR_SCAN_CONTEXT* context,
                                                               const YR_RULE* rule) {
  YaraRuleHit hit{rule->identifier, {}, {}};
  const YR_META* meta = nullptr;
  yr_rule_metas_foreach(rule, meta) {
    std::optional<std::string> text;
    if (meta->type == META_TYPE_STRING && meta->string) text = meta->string;
    hit.metadata.push_back({meta->identifier, std::move(text)});
  }
  const YR_STRING* string = nullptr;
  yr_rule_strings_foreach(rule, string) {
    if (STRING_IS_PRIVATE(string)) continue;
    YaraStringHit string_hit{string->identifier, {}};
    const YR_MATCH* match = nullptr;
    yr_string_matches_foreach(context, string, match) {
      const std::int64_t start = match->base + match->offset;
      string_hit.matches.push_back({start, start + match->match_length});
    }
    hit.strings.push_back(std::move(string_hit));
  }
  return hit;
}

int collect_matching_rules(YR_SCAN_CONTEXT* context, int message, void* message_data,
                           void* user_data) {
  if (message != CALLBACK_MSG_RULE_MATCHING) return CALLBACK_CONTINUE;
  const auto* rule = static_cast<const YR_RULE*>(message_data);
  if (RULE_IS_PRIVATE(rule)) return CALLBACK_CONTINUE;
  try {
    static_cast<std::vector<YaraRuleHit>*>(user_data)->push_back(rule_hit(context, rule));
  } catch (...) {
    return CALLBACK_ERROR;  // no exception may cross the library
  }
  return CALLBACK_CONTINUE;
}

class Scanner {
 public:
  explicit Scanner(YR_RULES* rules) { code_ = yr_scanner_create(rules, &scanner_); }
  ~Scanner() {
    if (code_ == ERROR_SUCCESS) yr_scanner_destroy(scanner_);
  }
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;
  int creation_code() const { return code_; }
  YR_SCANNER* get() const { return scanner_; }

 private:
  YR_SCANNER* scanner_ = nullptr;
  int code_ = ERROR_SUCCESS;
};

core::Guarded<std::chrono::seconds>& time_limit() {
  static auto* limit =
      new core::Guarded<std::chrono::seconds>([] { return kDefaultYaraScanTimeLimit; });
  return *limit;
}

// The library takes whole seconds, and reads 0 as no limit at all.
int library_timeout(std::chrono::seconds limit) {
  return static_cast<int>(std::clamp<std::int64_t>(limit.count(), 1, INT_MAX));
}

// As many slots as cores, and one fewer than the scanners the library can run at once: that one
// is the trial scan's, which runs on the main thread and so must never wait for file scans.
class ScanSlots {
 public:
  ScanSlots()
      : count_(std::clamp<std::size_t>(platform::usable_core_count(), 1, YR_MAX_THREADS - 1)) {}
  void acquire() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return running_ < count_; });
    ++running_;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      --running_;
    }
    freed_.notify_one();
  }
  std::size_t count() const { return count_; }
  std::size_t running() const {
    std::lock_guard lock(mutex_);
    return running_;
  }

 private:
  const std::size_t count_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t running_ = 0;
};

// Never destroyed, like the library: scans on pool threads may still run while the process exits.
ScanSlots& scan_slots() {
  static ScanSlots* const slots = new ScanSlots;
  return *slots;
}

// Trial scans take turns among themselves only, each bounded by its own short time-out.
std::mutex& trial_slot() {
  static auto* const slot = new std::mutex;
  return *slot;
}

enum class SlotKind { file_scan, trial_scan };

class SlotHeld {
 public:
  explicit SlotHeld(SlotKind kind) : kind_(kind) {
    if (kind_ == SlotKind::file_scan)
      scan_slots().acquire();
    else
      trial_slot().lock();
  }
  ~SlotHeld() {
    if (kind_ == SlotKind::file_scan)
      scan_slots().release();
    else
      trial_slot().unlock();
  }
  SlotHeld(const SlotHeld&) = delete;
  SlotHeld& operator=(const SlotHeld&) = delete;

 private:
  SlotKind kind_;
};

// The one way into the library's scanner: a slot, then the scan within the time-out. The library
// counts its scanners at work per scan, not per scanner, so a kept scanner holds no slot between
// scans.
std::expected<void, std::string> run_scan(SlotKind kind, const Scanner& scanner,
                                          std::span<const std::uint8_t> bytes,
                                          std::chrono::seconds time_limit,
                                          YR_CALLBACK_FUNC callback, void* user_data) {
  if (scanner.creation_code() != ERROR_SUCCESS)
    return std::unexpected(scan_error_text(scanner.creation_code()));
  const SlotHeld slot(kind);
  yr_scanner_set_callback(scanner.get(), callback, user_data);
  yr_scanner_set_timeout(scanner.get(), library_timeout(time_limit));
  static constexpr std::uint8_t kNothing = 0;
  const std::uint8_t* data = bytes.empty() ? &kNothing : bytes.data();
  const int code = yr_scanner_scan_mem(scanner.get(), data, bytes.size());
  if (code != ERROR_SUCCESS) return std::unexpected(scan_error_text(code));
  return {};
}

std::expected<std::vector<YaraRuleHit>, std::string> matching_rules(
    const Scanner& scanner, std::span<const std::uint8_t> bytes, std::chrono::seconds time_limit) {
  std::vector<YaraRuleHit> hits;
  if (auto scanned =
          run_scan(SlotKind::file_scan, scanner, bytes, time_limit, collect_matching_rules, &hits);
      !scanned)
    return std::unexpected(std::move(scanned.error()));
  return hits;
}

int collect_imports(YR_SCAN_CONTEXT* /*context*/, int message, void* message_data,
                    void* user_data) {
  if (message != CALLBACK_MSG_IMPORT_MODULE) return CALLBACK_CONTINUE;
  const auto* import = static_cast<const YR_MODULE_IMPORT*>(message_data);
  try {
    static_cast<std::vector<std::string>*>(user_data)->emplace_back(import->module_name);
  } catch (...) {
    return CALLBACK_ERROR;  // no exception may cross the library
  }
  return CALLBACK_CONTINUE;
}

}  // namespace

std::string yara_engine_name() {
  return fmt::format("libyara {}.{}.{}", YR_MAJOR_VERSION, YR_MINOR_VERSION, YR_MICRO_VERSION);
}

std::expected<CompiledRules, std::string> compile_yara_source(std::string_view source) {
  if (!library_ready()) return std::unexpected(compilation_error("the library did not start"));
  // The compiler reads a C string: a NUL would end the text early and compile only its front.
  if (source.find('\0') != std::string_view::npos)
    return std::unexpected(compilation_error("the source holds a NUL character"));
  Compiler compiler;
  if (!compiler.created()) return std::unexpected(compilation_error("insufficient memory"));
  FirstError first;
  yr_compiler_set_callback(compiler.get(), keep_first_error, &first);
  // Without a callback the compiler answers every include with "includes are disabled".
  yr_compiler_set_include_callback(compiler.get(), nullptr, nullptr, nullptr);
  const std::string text(source);
  if (yr_compiler_add_string(compiler.get(), text.c_str(), nullptr) != 0)
    return std::unexpected(compilation_error(first.report.value_or("unknown error")));
  YR_RULES* rules = nullptr;
  if (yr_compiler_get_rules(compiler.get(), &rules) != ERROR_SUCCESS)
    return std::unexpected(compilation_error("insufficient memory"));
  return CompiledRules(std::make_shared<CompiledRules::Handle>(rules));
}

std::chrono::seconds yara_scan_time_limit() {
  return time_limit().read([](std::chrono::seconds limit) { return limit; });
}

void set_yara_scan_time_limit(std::chrono::seconds limit) {
  time_limit().reset(std::chrono::seconds(library_timeout(limit)));
}

std::size_t yara_scan_slots() {
  return scan_slots().count();
}

std::size_t yara_scans_running() {
  return scan_slots().running();
}

std::expected<std::vector<YaraRuleHit>, std::string> scan_bytes(const CompiledRules& rules,
                                                                std::span<const std::uint8_t> bytes,
                                                                std::chrono::seconds time_limit) {
  return matching_rules(Scanner(rules.handle().rules), bytes, time_limit);
}

// The compiled set is kept with its scanner: the scanner reads it on every scan.
struct RuleScanner::State {
  explicit State(const CompiledRules& compiled) : rules(compiled), scanner(rules.handle().rules) {}
  CompiledRules rules;
  Scanner scanner;
};

RuleScanner::RuleScanner(const CompiledRules& rules) : state_(std::make_unique<State>(rules)) {}
RuleScanner::~RuleScanner() = default;
RuleScanner::RuleScanner(RuleScanner&&) noexcept = default;
RuleScanner& RuleScanner::operator=(RuleScanner&&) noexcept = default;

std::expected<std::vector<YaraRuleHit>, std::string> RuleScanner::scan(
    std::span<const std::uint8_t> bytes, std::chrono::seconds time_limit) {
  return matching_rules(state_->scanner, bytes, time_limit);
}

std::vector<DefinedRule> defined_rules(const CompiledRules& rules) {
  std::vector<DefinedRule> defined;
  const YR_RULE* rule = nullptr;
  yr_rules_foreach(rules.handle().rules, rule) {
    defined.push_back({rule->identifier, RULE_IS_GLOBAL(rule) != 0, RULE_IS_PRIVATE(rule) != 0});
  }
  return defined;
}

std::expected<std::vector<std::string>, std::string> modules_imported_by_scan(
    const CompiledRules& rules, std::span<const std::uint8_t> bytes,
    std::chrono::seconds time_limit) {
  std::vector<std::string> modules;
  if (auto scanned = run_scan(SlotKind::trial_scan, Scanner(rules.handle().rules), bytes,
                              time_limit, collect_imports, &modules);
      !scanned)
    return std::unexpected(std::move(scanned.error()));
  return modules;
}

}  // namespace hx::scanner
