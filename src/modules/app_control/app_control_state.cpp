/*
 * Holds the process-wide allow and deny lists and a bounded cache of verdicts by file hash. The
 * policy and the cache sit behind separate guards, and callers receive copies, never references
 * into them. Each listed hash is stored twice, in a vector for reporting and in a set for lookup,
 * so a change has to update both within one guarded call.
 */
#include "modules/app_control/app_control_state.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <expected>
#include <map>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>

#include "core/state/guarded.h"
#include "modules/app_control/app_policy.h"

namespace hx::app_control {
namespace {

struct PolicyLists {
  AppControlPolicy policy = initial_app_control_policy();
  // The hashes of each list, found without walking it.
  std::unordered_set<std::string> allowed, denied;
};

struct VerdictCache {
  std::map<std::string, VerdictCacheEntry, std::less<>> entries;
  std::deque<std::string> first_seen;  // the entries' hashes, oldest first
};

// Allocated once and never freed, so the store stays usable while other static objects are being
// destroyed at exit.
core::Guarded<PolicyLists>& policy_store() {
  static auto* store = new core::Guarded<PolicyLists>;
  return *store;
}

core::Guarded<VerdictCache>& verdict_cache() {
  static auto* store = new core::Guarded<VerdictCache>;
  return *store;
}

// A full list takes no new hash: an entry of the policy never goes on its own.
std::unexpected<std::string> list_full(std::string_view name) {
  return std::unexpected(
      fmt::format("The {} is full: it holds at most {} hashes", name, kMaxAppControlEntries));
}

}  // namespace

AppControlPolicy app_control_policy() {
  return policy_store().read([](const PolicyLists& store) { return store.policy; });
}

// The deny list is not touched here, so a hash denied earlier remains on it.
std::expected<void, std::string> add_to_allowlist(const std::string& hash) {
  auto listed = listed_hash(hash);
  if (!listed) return std::unexpected(listed.error());
  return policy_store().with([&listed](PolicyLists& store) -> std::expected<void, std::string> {
    // Tested before the size, so adding a hash again succeeds even when the list is full.
    if (store.allowed.contains(*listed)) return {};
    if (store.allowed.size() >= kMaxAppControlEntries) return list_full("allow list");
    store.allowed.insert(*listed);
    store.policy.allowlist_hashes.push_back(*listed);
    return {};
  });
}

std::expected<void, std::string> add_to_denylist(const std::string& hash) {
  auto listed = listed_hash(hash);
  if (!listed) return std::unexpected(listed.error());
  return policy_store().with([&listed](PolicyLists& store) -> std::expected<void, std::string> {
    const bool known = store.denied.contains(*listed);
    // This refusal must come before the removal below; otherwise a full deny list would still cost
    // the hash its place on the allow list.
    if (!known && store.denied.size() >= kMaxAppControlEntries) return list_full("deny list");
    // The set tells whether the hash was allowed, so the vector is walked only when there is
    // something to remove.
    if (store.allowed.erase(*listed) > 0) std::erase(store.policy.allowlist_hashes, *listed);
    if (!known) {
      store.denied.insert(*listed);
      store.policy.denylist_hashes.push_back(*listed);
    }
    return {};
  });
}

std::optional<VerdictCacheEntry> cached_verdict(const std::string& hash) {
  return verdict_cache().read(
      [&hash](const VerdictCache& cache) -> std::optional<VerdictCacheEntry> {
        const auto found = cache.entries.find(hash);
        if (found == cache.entries.end()) return std::nullopt;
        return found->second;
      });
}

void record_verdict(const std::string& hash, const std::string& path, const std::string& decision,
                    const std::string& now, const std::optional<std::string>& signer) {
  verdict_cache().with([&](VerdictCache& cache) {
    auto [entry, inserted] =
        cache.entries.try_emplace(hash, VerdictCacheEntry{hash, path, decision, now, now, signer});
    // A known hash keeps its first path, signer and first_seen. Returning here also keeps the hash
    // from being queued twice, which would let an old queue entry evict it too early.
    if (!inserted) {
      entry->second.decision = decision;
      entry->second.last_seen = now;
      return;
    }
    cache.first_seen.push_back(hash);
    // Eviction follows the order of first sight, so seeing a hash again does not extend its stay.
    // The map entry goes first because front() supplies its key and is gone after the pop.
    while (cache.first_seen.size() > kMaxAppControlEntries) {
      cache.entries.erase(cache.first_seen.front());
      cache.first_seen.pop_front();
    }
  });
}

// The stores are reset one after the other, so a concurrent reader may briefly see a fresh policy
// beside old verdicts.
void reset_app_control() {
  policy_store().reset();
  verdict_cache().reset();
}

}  // namespace hx::app_control
