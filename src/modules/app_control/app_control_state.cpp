#include "modules/app_control/app_control_state.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "modules/app_control/app_policy.h"

namespace hx::app_control {
namespace {

struct PolicyStore {
  std::shared_mutex lock;
  AppControlPolicy policy = initial_app_control_policy();
};

struct VerdictCache {
  std::shared_mutex lock;
  std::map<std::string, VerdictCacheEntry, std::less<>> entries;
};

// Never destroyed: a command may still run while the process exits.
PolicyStore& policy_store() {
  static auto* instance = new PolicyStore;
  return *instance;
}

VerdictCache& verdict_cache() {
  static auto* instance = new VerdictCache;
  return *instance;
}

void append_once(std::vector<std::string>& list, const std::string& value) {
  if (std::ranges::find(list, value) == list.end()) list.push_back(value);
}

}  // namespace

AppControlPolicy app_control_policy() {
  std::shared_lock reader(policy_store().lock);
  return policy_store().policy;
}

std::expected<void, std::string> add_to_allowlist(const std::string& hash) {
  auto listed = listed_hash(hash);
  if (!listed) return std::unexpected(listed.error());
  std::unique_lock writer(policy_store().lock);
  append_once(policy_store().policy.allowlist_hashes, *listed);
  return {};
}

std::expected<void, std::string> add_to_denylist(const std::string& hash) {
  auto listed = listed_hash(hash);
  if (!listed) return std::unexpected(listed.error());
  std::unique_lock writer(policy_store().lock);
  AppControlPolicy& policy = policy_store().policy;
  std::erase(policy.allowlist_hashes, *listed);
  append_once(policy.denylist_hashes, *listed);
  return {};
}

std::optional<VerdictCacheEntry> cached_verdict(const std::string& hash) {
  std::shared_lock reader(verdict_cache().lock);
  const auto found = verdict_cache().entries.find(hash);
  if (found == verdict_cache().entries.end()) return std::nullopt;
  return found->second;
}

void record_verdict(const std::string& hash, const std::string& path, const std::string& decision,
                    const std::string& now, const std::optional<std::string>& signer) {
  std::unique_lock writer(verdict_cache().lock);
  auto [entry, inserted] = verdict_cache().entries.try_emplace(
      hash, VerdictCacheEntry{hash, path, decision, now, now, signer});
  if (inserted) return;
  entry->second.decision = decision;
  entry->second.last_seen = now;
}

void reset_app_control() {
  {
    std::unique_lock writer(policy_store().lock);
    policy_store().policy = initial_app_control_policy();
  }
  std::unique_lock writer(verdict_cache().lock);
  verdict_cache().entries.clear();
}

}  // namespace hx::app_control
