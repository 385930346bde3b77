#pragma once
// Per-key request counting with a cooldown for keys that go over their limits.
//
// A key is forgotten once it is spent: its cooldown is over, or, never refused, an hour has
// passed since its last counted request. A spent key answers its next request exactly as a new
// key does, so forgetting it changes no answer. At most kMaxTrackedKeys (10,000) keys
// are tracked. A new key beyond that first makes room by forgetting the spent keys; failing
// that, the key that has been quiet longest among those not cooling down; a key that is cooling
// down is never forgotten early, so a flood of new keys cannot lift a block. When every tracked
// key is cooling down, the new key is refused (listed as a blocked request with the reason
// "Rate limiter full", retry after the earliest cooldown ends) and not tracked.

#include <optional>
#include <string>

#include "modules/security_hardening/security_hardening_records.h"

namespace hx::security_hardening {

struct HardeningContents;

// Counts one request of `key` and answers whether it is allowed. The whole check and count
// happens under the store's lock, so concurrent callers lose no count. The first refusal that
// starts a cooldown records a RateLimitExceeded event; refusals during it are listed as
// blocked requests (the newest 10,000 kept).
bool check_rate_limit(const std::string& key, const std::string& endpoint,
                      const std::optional<std::string>& user_id);

RateLimitingStatus get_rate_limiting_status();

// Forgets every spent key; the caller holds the store's lock.
void forget_spent_keys(HardeningContents& contents, SystemTime now);

}  // namespace hx::security_hardening
