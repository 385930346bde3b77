#pragma once
// The one process-wide store of the hardening commands: rate limiting, the secure log, memory
// protection, metrics and the ring of security events. Memory only; created on first use with
// its fixed flags and limits, which no operation changes.
//
// One lock guards it all. Readers get copies. An operation that records an event releases the
// lock first: record_security_event takes it on its own.
//
// Nothing a caller sends grows it without end: the audit trail, the reported violations and the
// blocked requests keep their newest kListCapacity entries, the event ring its newest
// kEventRingCapacity, and the rate limiter tracks at most kMaxTrackedKeys keys (rate_limiter.h).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/state/guarded.h"
#include "modules/security_hardening/security_hardening_records.h"

namespace hx::security_hardening {

inline constexpr std::size_t kEventRingCapacity = 1000;
inline constexpr std::size_t kListCapacity = 10'000;
inline constexpr std::size_t kMaxTrackedKeys = 10'000;

// A count of what happened on one local calendar day; a new day starts it again.
struct DayCount {
  std::string day;  // "%Y-%m-%d", local time
  std::uint32_t count = 0;

  void add(SystemTime now);
  std::uint32_t on(SystemTime now) const;
};

struct HardeningContents {
  MemoryProtectionStatus memory;
  SecureLoggingStatus logging;
  // The hash the oldest kept audit-trail entry chains from: the head of the empty trail until
  // entries are dropped, then the hash of the last entry dropped.
  std::string log_chain_start;
  RateLimitingStatus rate_limiting;
  SystemTime keys_swept;  // when spent rate-limit keys were last forgotten
  HardeningMetrics metrics;
  DayCount violations_today;
  DayCount blocks_today;
  std::deque<HardeningEvent> events;  // oldest first, at most kEventRingCapacity
};

// Drops the oldest entries of `list` beyond `capacity`; each append past it drops one entry, not
// the whole list's worth of moves.
template <class T>
void keep_newest(std::deque<T>& list, std::size_t capacity) {
  while (list.size() > capacity) list.pop_front();
}

// The store, made on first use with its creation time.
core::Guarded<HardeningContents>& hardening_store();

// Adds an event at the newest end of the ring, dropping the oldest beyond its capacity. The
// caller must not hold the store's lock.
void record_security_event(HardeningEventType type, HardeningSeverity severity,
                           std::string description, std::string source, ipc::Json details);

// Up to `limit` (default 100) events, newest first.
std::vector<HardeningEvent> get_security_events(std::optional<std::uint64_t> limit);

}  // namespace hx::security_hardening
