#pragma once
// The one process-wide store of the hardening commands: rate limiting, the secure log, memory
// protection, metrics and the ring of security events. Memory only; created on first use with
// its fixed flags and limits, which no operation changes.
//
// One lock guards it all. Readers get copies. An operation that records an event releases the
// lock first: record_security_event takes it on its own.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "modules/hardening/hardening_records.h"

namespace hx::hardening {

inline constexpr std::size_t kEventRingCapacity = 1000;

struct HardeningContents {
  MemoryProtectionStatus memory;
  SecureLoggingStatus logging;
  RateLimitingStatus rate_limiting;
  HardeningMetrics metrics;
  std::deque<HardeningEvent> events;  // oldest first, at most kEventRingCapacity
};

class HardeningStore {
 public:
  static HardeningStore& instance();

  // Runs `work` on the contents under the lock and answers what it answers.
  template <class F>
  auto with(F&& work) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(work)(contents_);
  }

 private:
  HardeningStore();
  // Tests only: declared in tests/support/process_resets.h.
  friend void reset_hardening_store();

  std::mutex mutex_;
  HardeningContents contents_;
};

// Adds an event at the newest end of the ring, dropping the oldest beyond its capacity. The
// caller must not hold the store's lock.
void record_security_event(HardeningEventType type, HardeningSeverity severity,
                           std::string description, std::string source, ipc::Json details);

// Up to `limit` (default 100) events, newest first.
std::vector<HardeningEvent> get_security_events(std::optional<std::uint64_t> limit);

}  // namespace hx::hardening
