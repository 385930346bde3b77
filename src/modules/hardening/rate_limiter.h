#pragma once
// Per-key request counting with a cooldown for keys that go over their limits.

#include <optional>
#include <string>

#include "modules/hardening/hardening_records.h"

namespace hx::hardening {

// Counts one request of `key` and answers whether it is allowed. The whole check and count
// happens under the store's lock, so concurrent callers lose no count. The first refusal that
// starts a cooldown records a RateLimitExceeded event; refusals during it are listed as
// blocked requests.
bool check_rate_limit(const std::string& key, const std::string& endpoint,
                      const std::optional<std::string>& user_id);

RateLimitingStatus get_rate_limiting_status();

}  // namespace hx::hardening
