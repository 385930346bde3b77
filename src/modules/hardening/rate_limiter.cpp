/*
 * Counts requests per key and refuses a key for a cooldown period once it exceeds its limits. The
 * counting runs inside one call on the shared store and hands back a verdict with the counts it
 * saw. The security event is built from that result after the store call has returned, and only
 * for the request that starts a cooldown.
 */
#include "modules/hardening/rate_limiter.h"

#include <chrono>

#include "core/text/uuid.h"
#include "modules/hardening/hardening_store.h"

namespace hx::hardening {
namespace {

enum class Verdict { Allowed, Refused, CooldownStarted };

struct Counted {
  Verdict verdict = Verdict::Allowed;
  std::uint32_t minute_count = 0;
  std::uint32_t hour_count = 0;
};

// A user's own limits win over the endpoint's, and those over the global ones. The result refers
// into `limiting`, so it must not outlive the store call.
const RateLimitConfig& limits_for(const RateLimitingStatus& limiting, const std::string& endpoint,
                                  const std::optional<std::string>& user_id) {
  if (user_id) {
    if (auto it = limiting.user_limits.find(*user_id); it != limiting.user_limits.end()) {
      return it->second;
    }
  }
  if (auto it = limiting.endpoint_limits.find(endpoint); it != limiting.endpoint_limits.end()) {
    return it->second;
  }
  return limiting.global_limits;
}

// A request arriving while its key cools down: listed, counted as a block, nothing else.
void refuse_during_cooldown(HardeningContents& contents, const std::string& key,
                            const std::string& endpoint, SystemTime now, SystemTime until) {
  contents.rate_limiting.blocked_requests.push_back(
      {core::new_uuid_string(), now, key, "unknown", endpoint, "Rate limit exceeded", until});
  ++contents.metrics.rate_limit_blocks;
}

Counted count_request(HardeningContents& contents, const std::string& key,
                      const std::string& endpoint, const std::optional<std::string>& user_id) {
  auto& limiting = contents.rate_limiting;
  // The default result is Allowed with zero counts, and no usage entry is created.
  if (!limiting.enabled) return {};
  auto now = platform::clock().now();
  const auto& limits = limits_for(limiting, endpoint, user_id);
  // An existing entry is left as it is. A new one starts with `last_request` at now, so the
  // elapsed time below is 0 and both counts become 1.
  auto [it, added] = limiting.current_usage.try_emplace(key, RateLimitUsage{key, 0, 0, now, {}});
  auto& usage = it->second;
  if (usage.blocked_until) {
    // A request arriving exactly at `blocked_until` is past the cooldown: the counts restart at
    // zero and it is counted as an ordinary request.
    if (now < *usage.blocked_until) {
      refuse_during_cooldown(contents, key, endpoint, now, *usage.blocked_until);
      return {Verdict::Refused, usage.minute_count, usage.hour_count};
    }
    usage.blocked_until.reset();
    usage.minute_count = 0;
    usage.hour_count = 0;
  }
  // Whole seconds, truncated toward zero (negative when the clock went back).
  auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - usage.last_request).count();
  // The time is measured from the key's previous counted request. A gap of 59.9 seconds truncates
  // to 59 and keeps the minute count; 60 clears it.
  if (elapsed > 59) usage.minute_count = 0;
  usage.hour_count = elapsed > 3599 ? 1 : usage.hour_count + 1;
  ++usage.minute_count;
  usage.last_request = now;
  Counted counted{Verdict::Allowed, usage.minute_count, usage.hour_count};
  // The current request is already in the counts, so with 3 requests per minute the fourth gives 4
  // > 3 and is itself refused.
  if (usage.minute_count > limits.requests_per_minute ||
      usage.hour_count > limits.requests_per_hour) {
    usage.blocked_until = now + std::chrono::seconds(limits.cooldown_seconds);
    ++contents.metrics.rate_limit_blocks;
    counted.verdict = Verdict::CooldownStarted;
  }
  return counted;
}

}  // namespace

bool check_rate_limit(const std::string& key, const std::string& endpoint,
                      const std::optional<std::string>& user_id) {
  auto counted = HardeningStore::instance().with(
      [&](HardeningContents& contents) { return count_request(contents, key, endpoint, user_id); });
  if (counted.verdict == Verdict::CooldownStarted) {
    ipc::Json details = ipc::Json::object();
    details["key"] = key;
    details["endpoint"] = endpoint;
    details["minute_count"] = counted.minute_count;
    details["hour_count"] = counted.hour_count;
    record_security_event(HardeningEventType::RateLimitExceeded, HardeningSeverity::Medium,
                          "Rate limit exceeded for " + key, "rate_limiting", std::move(details));
  }
  return counted.verdict == Verdict::Allowed;
}

RateLimitingStatus get_rate_limiting_status() {
  return HardeningStore::instance().with(
      [](const HardeningContents& contents) { return contents.rate_limiting; });
}

}  // namespace hx::hardening
