#include "modules/network/firewall_rule_cache.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "core/state/guarded.h"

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
  std::uint64_t additions = 0;
  std::map<std::string, KeptRule, std::less<>> rules;
};

core::Guarded<RuleCache>& cache() {
  static auto* store = new core::Guarded<RuleCache>;
  return *store;
}

}  // namespace

void remember_added_rule(const FirewallRule& rule) {
  cache().with([&rule](RuleCache& kept) {
    auto& rules = kept.rules;
    rules.insert_or_assign(rule.id, KeptRule{kept.additions++, rule});
    if (rules.size() > kMaxKeptRules) {
      rules.erase(std::ranges::min_element(rules, {},
                                           [](const auto& entry) { return entry.second.added; }));
    }
  });
}

std::optional<std::string> added_rule_name(const std::string& id) {
  return cache().read([&id](const RuleCache& kept) -> std::optional<std::string> {
    auto found = kept.rules.find(id);
    if (found == kept.rules.end()) return std::nullopt;
    return found->second.rule.name;
  });
}

void forget_added_rule(const std::string& id) {
  cache().with([&id](RuleCache& kept) { kept.rules.erase(id); });
}

void reset_firewall_rule_cache() {
  cache().reset();
}

}  // namespace hx::network
