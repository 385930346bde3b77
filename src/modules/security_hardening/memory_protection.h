#pragma once
// Reported memory violations beside the fixed protection flags, and the hardening metrics.
// Nothing here inspects memory.

#include <cstdint>
#include <string>

#include "modules/security_hardening/security_hardening_records.h"

namespace hx::security_hardening {

// "0x" and the address in lower-case hexadecimal without leading zeros.
std::string address_text(std::uint64_t address);

// Keeps the violation among the newest 10,000, counts it and records a High MemoryViolation
// event.
void report_memory_violation(MemoryViolationType type, std::uint32_t process_id,
                             std::uint32_t thread_id, std::uint64_t address,
                             std::string description);

MemoryProtectionStatus get_memory_protection_status();
HardeningMetrics get_hardening_metrics();

}  // namespace hx::security_hardening
