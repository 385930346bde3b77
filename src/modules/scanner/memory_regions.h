#pragma once
// One process's committed memory regions, in Windows' terms: their protection and type as text,
// whether they look like injected code, and the byte entropy of their first 64 KiB. The bytes
// read are only counted, never kept or answered.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "modules/scanner/scanner_records.h"
#include "platform/process_memory.h"

namespace hx::scanner {

// Regions of this size or more are not read; they keep the entropy their protection suggests.
inline constexpr std::uint64_t kLargestReadRegion = 4'194'303;
inline constexpr std::size_t kEntropySampleBytes = 65'536;
// Above this many regions only the largest and the suspicious ones are reported.
inline constexpr std::size_t kRegionsKeptWhole = 100;
inline constexpr std::size_t kLargestRegionsKept = 80;

// The first base word set (0x40, 0x20, 0x80, 0x10, 0x04, 0x08, 0x02, 0x01), then "|GUARD" for the
// guard bit; "GUARD" alone; "0x" and upper-case hexadecimal when neither.
std::string protection_text(std::uint32_t protection);
// "MEM_PRIVATE", "MEM_MAPPED", "MEM_IMAGE", or "0x" and upper-case hexadecimal.
std::string allocation_type_text(std::uint32_t type);

// Shannon entropy in bits per byte, rounded to two decimals (halves away from zero); 0 for none.
double byte_entropy(std::span<const std::byte> bytes);

// The committed regions from address 0 upwards, each read (under 4 MiB) for its entropy.
std::vector<MemoryRegion> walk_regions(platform::ProcessMemory& memory);

// Over 100 regions: the 80 largest (a stable sort, largest first), then the suspicious ones not
// among them in the same order. Otherwise the regions as they are.
std::vector<MemoryRegion> trim_regions(std::vector<MemoryRegion> regions);

}  // namespace hx::scanner
