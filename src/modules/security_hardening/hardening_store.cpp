/*
 * Holds the process-wide hardening state and the event ring within it. The other operations reach
 * the state through the guarded store, which is built on first use from fresh contents. Events
 * enter at the back and leave at the front once the ring is full, so reading backwards gives the
 * newest first. Daily counts carry the date they belong to and need no timer to expire.
 */
#include "modules/security_hardening/hardening_store.h"

#include <utility>

#include "core/text/uuid.h"
#include "modules/security_hardening/secure_log.h"
#include "platform/time_text.h"

namespace hx::security_hardening {
namespace {

constexpr std::uint64_t kDefaultEventLimit = 100;

HardeningContents fresh_contents() {
  HardeningContents contents;
  contents.logging.log_integrity_hash = empty_chain_head();
  contents.log_chain_start = empty_chain_head();
  contents.metrics.last_updated = platform::clock().now();
  // Sweep intervals are measured from creation, as there are no keys to forget yet.
  contents.keys_swept = contents.metrics.last_updated;
  return contents;
}

std::string local_day(SystemTime now) {
  return platform::to_local_text(now, "%Y-%m-%d");
}

}  // namespace

// The first call also takes this branch, since the empty `day` equals no date. After 3 counts
// yesterday, today's first call clears them and leaves 1.
void DayCount::add(SystemTime now) {
  auto today = local_day(now);
  if (today != day) {
    day = std::move(today);
    count = 0;
  }
  ++count;
}

// A count from another day reads as 0 but is left in place; only `add` replaces it.
std::uint32_t DayCount::on(SystemTime now) const {
  return local_day(now) == day ? count : 0;
}

core::Guarded<HardeningContents>& hardening_store() {
  // Never deleted, so the store stays usable by code that runs while static objects are being
  // destroyed.
  static auto* store = new core::Guarded<HardeningContents>(fresh_contents);
  return *store;
}

// Test-only (support/process_resets.h): fresh contents created now.
void reset_hardening_store() {
  hardening_store().reset(fresh_contents());
}

void record_security_event(HardeningEventType type, HardeningSeverity severity,
                           std::string description, std::string source, ipc::Json details) {
  // Built before the lock is taken, which keeps the locked part to the ring update.
  HardeningEvent event{
      core::new_uuid_string(), platform::clock().now(), type, severity, std::move(description),
      std::move(source),       std::move(details)};
  hardening_store().with([&](HardeningContents& contents) {
    if (contents.events.size() >= kEventRingCapacity) contents.events.pop_front();
    contents.events.push_back(std::move(event));
  });
}

std::vector<HardeningEvent> get_security_events(std::optional<std::uint64_t> limit) {
  auto wanted = limit.value_or(kDefaultEventLimit);
  return hardening_store().read([&](const HardeningContents& contents) {
    std::vector<HardeningEvent> newest_first;
    for (auto it = contents.events.rbegin(); it != contents.events.rend(); ++it) {
      // Tested before each copy, so a limit of 0 gives an empty list and one above the ring's size
      // gives every event.
      if (newest_first.size() >= wanted) break;
      newest_first.push_back(*it);
    }
    return newest_first;
  });
}

}  // namespace hx::security_hardening
