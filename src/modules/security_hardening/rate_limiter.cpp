/*
 * Decides whether a request for a key may pass, keeping a minute and an hour count per key in the
 * hardening store. A check works in one lock period: it sweeps spent keys when due, picks the
 * limits, finds or adds the key, then refuses or counts the request. Going over a limit starts a
 * cooldown, during which requests are refused without being counted towards the limits. The event
 * for a new cooldown is recorded only after the lock is released.
 */
#include "modules/security_hardening/rate_limiter.h"

#include <algorithm>
#include <chrono>

#include "core/text/uuid.h"
#include "modules/security_hardening/hardening_store.h"

namespace hx::security_hardening {
namespace {

using std::chrono::seconds;

// How often a check looks for spent keys when it does not need room.
constexpr seconds kSweepInterval{60};

// `CooldownStarted` is a refusal too. It is kept apart from `Refused` so that the caller records
// one event per cooldown, not one for each request turned away during it.
enum class Verdict { Allowed, Refused, CooldownStarted };

struct Counted {
  Verdict verdict = Verdict::Allowed;
  std::uint32_t minute_count = 0;
  std::uint32_t hour_count = 0;
};

// One set of limits applies: the user's own if there is one, else the endpoint's, else the global
// one. The reference points into `limiting`, so it is good only while the store is locked.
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

// The end is exclusive: at exactly `blocked_until` the key is free again, which agrees with the
// `>=` in `spent`.
bool cooling_down(const RateLimitUsage& usage, SystemTime now) {
  return usage.blocked_until && now < *usage.blocked_until;
}

// Its next request would clear both counts, as a new key starts with none.
bool spent(const RateLimitUsage& usage, SystemTime now) {
  if (usage.blocked_until) return now >= *usage.blocked_until;
  return now - usage.last_request >= seconds(3600);
}

// Used for refusals that start no cooldown: the key is already cooling down, or there is no room
// to track it.
void refuse(HardeningContents& contents, const std::string& key, const std::string& endpoint,
            SystemTime now, SystemTime until, const char* reason) {
  auto& blocked = contents.rate_limiting.blocked_requests;
  blocked.push_back({core::new_uuid_string(), now, key, "unknown", endpoint, reason, until});
  keep_newest(blocked, kListCapacity);
  ++contents.metrics.rate_limit_blocks;
  contents.blocks_today.add(now);
}

// Room for one more key: spent keys go first, then the quietest key not cooling down. Answers
// false when every tracked key is cooling down.
bool make_room(HardeningContents& contents, SystemTime now) {
  auto& usage = contents.rate_limiting.current_usage;
  if (usage.size() < kMaxTrackedKeys) return true;
  forget_spent_keys(contents, now);
  if (usage.size() < kMaxTrackedKeys) return true;
  auto quietest = usage.end();
  for (auto it = usage.begin(); it != usage.end(); ++it) {
    // Dropping a key that is cooling down would lift its block early, as it would come back with
    // no counts.
    if (cooling_down(it->second, now)) continue;
    if (quietest == usage.end() || it->second.last_request < quietest->second.last_request) {
      quietest = it;
    }
  }
  if (quietest == usage.end()) return false;
  usage.erase(quietest);
  return true;
}

// Call only after `make_room` has answered false: the map is then full and each key in it is
// cooling down, so `begin()` and every `blocked_until` can be dereferenced.
SystemTime earliest_cooldown_end(const HardeningContents& contents) {
  const auto& usage = contents.rate_limiting.current_usage;
  auto earliest = *usage.begin()->second.blocked_until;
  for (const auto& [key, counted] : usage) earliest = std::min(earliest, *counted.blocked_until);
  return earliest;
}

Counted count_request(HardeningContents& contents, const std::string& key,
                      const std::string& endpoint, const std::optional<std::string>& user_id) {
  auto& limiting = contents.rate_limiting;
  if (!limiting.enabled) return {};
  auto now = platform::clock().now();
  // The second test handles a clock set back: without it no periodic sweep would run until the
  // clock had passed the old sweep time again. Sweeping comes before the lookup below, since
  // erasing could invalidate the iterator found there.
  if (now - contents.keys_swept >= kSweepInterval || now < contents.keys_swept) {
    forget_spent_keys(contents, now);
  }
  const auto& limits = limits_for(limiting, endpoint, user_id);
  auto it = limiting.current_usage.find(key);
  if (it == limiting.current_usage.end()) {
    if (!make_room(contents, now)) {
      // The new key is not stored. The time given is when the first cooldown ends, the earliest
      // moment at which a tracked key becomes spent and can make way.
      refuse(contents, key, endpoint, now, earliest_cooldown_end(contents), "Rate limiter full");
      return {Verdict::Refused, 0, 0};
    }
    it = limiting.current_usage.emplace(key, RateLimitUsage{key, 0, 0, now, {}}).first;
  }
  auto& usage = it->second;
  if (usage.blocked_until) {
    if (now < *usage.blocked_until) {
      refuse(contents, key, endpoint, now, *usage.blocked_until, "Rate limit exceeded");
      return {Verdict::Refused, usage.minute_count, usage.hour_count};
    }
    // The cooldown is over, so this request goes on to be counted as the first of a fresh start.
    usage.blocked_until.reset();
    usage.minute_count = 0;
    usage.hour_count = 0;
  }
  // Whole seconds, truncated toward zero (negative when the clock went back).
  auto elapsed = std::chrono::duration_cast<seconds>(now - usage.last_request).count();
  // Both counts restart after a gap since the key's last counted request, not at a clock boundary:
  // 59 s keeps the minute count, 60 s clears it. A negative gap clears neither.
  if (elapsed > 59) usage.minute_count = 0;
  usage.hour_count = elapsed > 3599 ? 1 : usage.hour_count + 1;
  ++usage.minute_count;
  usage.last_request = now;
  Counted counted{Verdict::Allowed, usage.minute_count, usage.hour_count};
  // The request is counted before the comparison, so a limit of 5 lets five through and the sixth,
  // with count 6, starts the cooldown and is itself refused.
  if (usage.minute_count > limits.requests_per_minute ||
      usage.hour_count > limits.requests_per_hour) {
    usage.blocked_until = now + seconds(limits.cooldown_seconds);
    // Counted here directly and not through `refuse`, so this refusal is in the totals but not in
    // the list of blocked requests.
    ++contents.metrics.rate_limit_blocks;
    contents.blocks_today.add(now);
    counted.verdict = Verdict::CooldownStarted;
  }
  return counted;
}

}  // namespace

void forget_spent_keys(HardeningContents& contents, SystemTime now) {
  std::erase_if(contents.rate_limiting.current_usage,
                [now](const auto& entry) { return spent(entry.second, now); });
  contents.keys_swept = now;
}

bool check_rate_limit(const std::string& key, const std::string& endpoint,
                      const std::optional<std::string>& user_id) {
  auto counted = hardening_store().with(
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
  // Takes the writing lock because the sweep erases keys; the status returned is a copy, made
  // after it.
  return hardening_store().with([](HardeningContents& contents) {
    forget_spent_keys(contents, platform::clock().now());
    return contents.rate_limiting;
  });
}

}  // namespace hx::security_hardening
