#pragma once
// The two process-wide stores of application control, each a core::Guarded created on first use
// and kept in memory for the life of the process. No operation holds both locks:
// the policy is copied and its lock released before the cache's is taken.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include "modules/app_control/app_control_records.h"

namespace hx::app_control {

// How many hashes each of the allow and deny lists holds (a full list refuses a new one), and how
// many verdicts the cache keeps (past it the entry first seen longest ago goes).
inline constexpr std::size_t kMaxAppControlEntries = 10'000;

// A copy of the policy.
AppControlPolicy app_control_policy();

// Each takes a hash as listed_hash() reads it and changes nothing when it is invalid.
// Adds it to the allow list; a hash also on the deny list stays blocked. A full list refuses a new
// hash: "The allow list is full: it holds at most 10000 hashes".
std::expected<void, std::string> add_to_allowlist(const std::string& hash);
// Moves it from the allow list to the deny list; refused alike when the deny list is full.
std::expected<void, std::string> add_to_denylist(const std::string& hash);

// The cached verdict of a file hash, if verify_application has judged it.
std::optional<VerdictCacheEntry> cached_verdict(const std::string& hash);
// Records a verdict: a new entry keeps `path`, `now` as first seen and the signer, and the entry
// first seen longest ago goes past the cap; a known one takes the decision and `now` as last seen.
void record_verdict(const std::string& hash, const std::string& path, const std::string& decision,
                    const std::string& now, const std::optional<std::string>& signer);

}  // namespace hx::app_control
