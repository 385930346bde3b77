/*
 * Condenses the hardening store into one JSON object of five parts. The public function reads the
 * clock and takes the store's lock once, then passes the same contents to one helper per part, so
 * figures in different parts describe the same moment. The helpers only read; the single change
 * made here, dropping spent rate-limit keys, comes before the parts are built.
 */
#include "modules/security_hardening/hardening_dashboard.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "ipc/encode.h"
#include "modules/security_hardening/hardening_store.h"
#include "modules/security_hardening/rate_limiter.h"
#include "platform/time_text.h"

namespace hx::security_hardening {
namespace {

// How many of the newest events the dashboard calls recent.
constexpr std::ptrdiff_t kRecentEvents = 10;

bool is_severe(const HardeningEvent& event) {
  return event.severity == HardeningSeverity::High || event.severity == HardeningSeverity::Critical;
}

// The violation figure is asked for the day of `now`, so it falls to 0 once the local date
// changes, without waiting for a new violation to restart the count.
ipc::Json memory_summary(const HardeningContents& contents, SystemTime now) {
  return {{"enabled", contents.memory.enabled},
          {"regions_monitored", contents.memory.monitored_regions.size()},
          {"violations_today", contents.violations_today.on(now)},
          {"canary_enabled", contents.memory.canary_enabled},
          {"aslr_enabled", contents.memory.aslr_enabled}};
}

// `total_entries` is the number of entries the trail still holds, not the number ever written.
ipc::Json logging_summary(const HardeningContents& contents) {
  const auto& log = contents.logging;
  return {{"enabled", log.enabled},
          {"encryption_enabled", log.log_encryption},
          {"tamper_detection", log.tamper_detection},
          {"total_entries", log.audit_trail.size()},
          {"retention_days", log.log_retention_days}};
}

// Both block figures count every refused request: since the store was created, and on today's
// local date. (The list of blocked requests holds only refusals during a cooldown, and only the
// newest of them, so its length counts neither.)
ipc::Json rate_limiting_summary(const HardeningContents& contents, SystemTime now) {
  const auto& limiting = contents.rate_limiting;
  return {{"enabled", limiting.enabled},
          {"global_rpm", limiting.global_limits.requests_per_minute},
          {"active_counters", limiting.current_usage.size()},
          {"blocked_requests", contents.metrics.rate_limit_blocks},
          {"blocks_today", contents.blocks_today.on(now)}};
}

ipc::Json events_summary(const HardeningContents& contents) {
  const auto& events = contents.events;
  // Critical events are counted over the whole ring, while the severe count below looks at the
  // newest few only; a recent critical event is in both.
  auto critical =
      std::ranges::count(events, HardeningSeverity::Critical, &HardeningEvent::severity);
  // The newest events sit at the back, hence the reverse iterators. Clamping keeps `rbegin() +
  // recent` within the ring: with 4 events stored, min(10, 4) walks 4.
  auto recent = std::min<std::ptrdiff_t>(kRecentEvents, std::ssize(events));
  auto severe = std::count_if(events.rbegin(), events.rbegin() + recent, is_severe);
  return {{"total_events", events.size()},
          {"critical_events", critical},
          {"recent_high_severity", severe}};
}

ipc::Json performance_summary(const HardeningContents& contents) {
  const auto& metrics = contents.metrics;
  return {{"average_response_time", ipc::json_double(metrics.average_response_time)},
          {"memory_usage_mb", metrics.memory_usage_mb},
          {"last_updated", platform::to_rfc3339_offset(metrics.last_updated)}};
}

}  // namespace

ipc::Json get_security_hardening_dashboard() {
  auto now = platform::clock().now();
  return hardening_store().with([now](HardeningContents& contents) {
    // Erasing keys needs the writing form of the lock. Without this step `active_counters` would
    // still include keys whose next request starts from zero anyway.
    forget_spent_keys(contents, now);
    return ipc::Json{{"memory_protection", memory_summary(contents, now)},
                     {"secure_logging", logging_summary(contents)},
                     {"rate_limiting", rate_limiting_summary(contents, now)},
                     {"security_events", events_summary(contents)},
                     {"performance", performance_summary(contents)}};
  });
}

}  // namespace hx::security_hardening
