#include "modules/network/firewall_rule_cache.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace hx::network {
namespace {

// Each addition keeps a rule, so the newest are kept and the oldest forgotten past this many:
// such a rule can then be removed only by its name.
constexpr std::size_t kMaxKeptRules = 10'000;

struct KeptRule {
  std::uint64_t added;  // the order of additions
  FirewallRule rule;
};

// One reader/writer lock, never held while netsh runs and never together with another.
struct RuleCache {
  std::shared_mutex lock;
  std::uint64_t additions = 0;
  std::map<std::string, KeptRule, std::less<>> rules;
};

RuleCache& cache() {
  static auto* instance = new RuleCache;
  return *instance;
}

}  // namespace

void remember_added_rule(const FirewallRule& rule) {
  std::unique_lock lock(cache().lock);
  auto& rules = cache().rules;
  rules.insert_or_assign(rule.id, KeptRule{cache().additions++, rule});
  if (rules.size() > kMaxKeptRules) {
    rules.erase(
        std::ranges::min_element(rules, {}, [](const auto& entry) { return entry.second.added; }));
  }
}

std::optional<std::string> added_rule_name(const std::string& id) {
  std::shared_lock lock(cache().lock);
  auto found = cache().rules.find(id);
  if (found == cache().rules.end()) return std::nullopt;
  return found->second.rule.name;
}

void forget_added_rule(const std::string& id) {
  std::unique_lock lock(cache().lock);
  cache().rules.erase(id);
}

void reset_firewall_rule_cache() {
  std::unique_lock lock(cache().lock);
  cache().rules.clear();
}

}  // namespace hx::network
