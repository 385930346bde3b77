#include "modules/network/firewall_rule_cache.h"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace hx::network {
namespace {

// One reader/writer lock, never held while netsh runs and never together with another.
struct RuleCache {
  std::shared_mutex lock;
  std::map<std::string, FirewallRule, std::less<>> rules;
};

RuleCache& cache() {
  static auto* instance = new RuleCache;
  return *instance;
}

}  // namespace

void remember_added_rule(const FirewallRule& rule) {
  std::unique_lock lock(cache().lock);
  cache().rules.insert_or_assign(rule.id, rule);
}

std::optional<std::string> added_rule_name(const std::string& id) {
  std::shared_lock lock(cache().lock);
  auto found = cache().rules.find(id);
  if (found == cache().rules.end()) return std::nullopt;
  return found->second.name;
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
