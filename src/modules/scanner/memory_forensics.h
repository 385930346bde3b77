#pragma once
// Memory forensics: up to 50 running processes, each with its committed memory regions, the
// attack-tool signatures its name and path match, and its suspicious traits. Only reads; every
// call starts afresh and keeps nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "modules/scanner/scanner_records.h"
#include "platform/system_handle.h"

namespace hx::scanner {

inline constexpr std::size_t kMostProcessesExamined = 50;

struct SelectedProcess {
  std::uint32_t pid = 0;
  std::string name;  // as the snapshot gave it
};

// The first 50 processes, in the snapshot's order, whose lower-case name holds none of "system",
// "svchost" and "lsass".
std::vector<SelectedProcess> select_for_memory_scan(
    const std::vector<platform::ProcessInfo>& processes);

// The rows of the signature table that the lower-case name or path holds, in table order, then
// the temporary-folder hit.
std::vector<DetectedSignature> process_signatures(const platform::ProcessInfo& process);

// High CPU use (above 80 %), high memory use (above 1,000 MB), a temporary folder, an unusual
// file extension; in that order.
std::vector<std::string> suspicious_patterns(const platform::ProcessInfo& process);

// One result per selected process, in the order of selection. Never fails: a process that
// cannot be opened has no regions, one that has left the snapshot no signatures or patterns.
std::vector<MemoryScanResult> scan_process_memory();

}  // namespace hx::scanner
