/*
 * Takes in reports of memory violations and hands out copies of the protection status and the
 * metrics. A report goes through two separate lock periods: first the record is stored and
 * counted, then a security event is added by a function that locks the store itself. A reader in
 * between can therefore see the violation before its event.
 */
#include "modules/security_hardening/memory_protection.h"

#include <array>
#include <charconv>
#include <utility>

#include "core/text/uuid.h"
#include "ipc/encode.h"
#include "modules/security_hardening/hardening_store.h"

namespace hx::security_hardening {

std::string address_text(std::uint64_t address) {
  // Sixteen digits hold any 64-bit value, at four bits a digit, so the conversion cannot run out
  // of room. No terminator is written, so the text is cut at the returned end: 31 gives "0x1f" and
  // 0 gives "0x0".
  std::array<char, 16> digits{};
  auto end = std::to_chars(digits.data(), digits.data() + digits.size(), address, 16).ptr;
  return "0x" + std::string(digits.data(), end);
}

void report_memory_violation(MemoryViolationType type, std::uint32_t process_id,
                             std::uint32_t thread_id, std::uint64_t address,
                             std::string description) {
  // `description` is copied here, not moved, because the event text below still needs it.
  MemoryViolationRecord record{core::new_uuid_string(),
                               platform::clock().now(),
                               "unknown",
                               type,
                               process_id,
                               thread_id,
                               address,
                               description};
  hardening_store().with([&](HardeningContents& contents) {
    // Read before the record is moved away, so the violation counts on the day it is stamped with.
    auto now = record.timestamp;
    contents.memory.violations.push_back(std::move(record));
    keep_newest(contents.memory.violations, kListCapacity);
    ++contents.metrics.memory_violations_today;
    contents.violations_today.add(now);
  });
  ipc::Json details = ipc::Json::object();
  details["violation_type"] = ipc::encode(type);
  details["process_id"] = process_id;
  // Sent as text because JSON readers that hold numbers as doubles are exact only up to 2^53.
  details["address"] = address_text(address);
  record_security_event(HardeningEventType::MemoryViolation, HardeningSeverity::High,
                        "Memory violation detected: " + description, "memory_protection",
                        std::move(details));
}

MemoryProtectionStatus get_memory_protection_status() {
  return hardening_store().read([](const HardeningContents& contents) { return contents.memory; });
}

HardeningMetrics get_hardening_metrics() {
  return hardening_store().read([](const HardeningContents& contents) { return contents.metrics; });
}

}  // namespace hx::security_hardening
