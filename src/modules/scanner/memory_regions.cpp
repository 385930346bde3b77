/*
 * Lists a process's committed memory regions with readable protection and type, a suspicion mark
 * and an entropy value. walk_regions steps through the address space by query and has
 * region_record describe each committed region, reading a sample where the size allows.
 * trim_regions then shortens a long list without losing suspicious regions.
 */
#include "modules/scanner/memory_regions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <fmt/format.h>

namespace hx::scanner {
namespace {

using namespace platform;

// The first matching bit decides, so the order sets the priority when several bits are set.
constexpr std::pair<std::uint32_t, std::string_view> kProtectionWords[] = {
    {kPageExecuteReadWrite, "READ|WRITE|EXECUTE"},
    {kPageExecuteRead, "READ|EXECUTE"},
    {kPageExecuteWriteCopy, "WRITECOPY|EXECUTE"},
    {kPageExecute, "EXECUTE"},
    {kPageReadWrite, "READ|WRITE"},
    {kPageWriteCopy, "WRITECOPY"},
    {kPageReadOnly, "READ"},
    {kPageNoAccess, "NOACCESS"},
};

// Stands in for a region with this protection that is not sampled because of its size; other
// unsampled regions get 0.
constexpr double kUnreadExecuteReadWriteEntropy = 7.5;

std::string hex_value(std::uint32_t value) {
  return fmt::format("0x{:X}", value);
}

// Memory that is writable and executable at once is suspicious whatever its type. Executable and
// readable memory is so only when private, since mapped program images normally have that
// protection.
bool looks_injected(std::uint32_t protection, std::uint32_t type) {
  if (protection & kPageExecuteReadWrite) return true;
  return type == kMemPrivate && (protection & kPageExecuteRead);
}

double sampled_entropy(ProcessMemory& memory, const MemoryRegionInfo& region) {
  std::vector<std::byte> sample(
      static_cast<std::size_t>(std::min<std::uint64_t>(region.size, kEntropySampleBytes)));
  const auto read = memory.read(region.base_address, sample);
  if (!read) return 0;
  // Only the bytes really read are measured; the zeros left in the buffer after a short read would
  // lower the result.
  return byte_entropy(std::span(sample).first(std::min(*read, sample.size())));
}

MemoryRegion region_record(ProcessMemory& memory, const MemoryRegionInfo& region) {
  MemoryRegion record{
      region.base_address,
      region.size,
      protection_text(region.protection),
      allocation_type_text(region.type),
      looks_injected(region.protection, region.type),
      (region.protection & kPageExecuteReadWrite) ? kUnreadExecuteReadWriteEntropy : 0.0};
  if (region.size >= 1 && region.size <= kLargestReadRegion)
    record.entropy = sampled_entropy(memory, region);
  return record;
}

}  // namespace

// The guard flag is added to the main word: execute-read with guard gives "READ|EXECUTE|GUARD".
// With no known bit the raw value is shown, so 0 gives "0x0".
std::string protection_text(std::uint32_t protection) {
  const bool guard = protection & kPageGuard;
  for (const auto& [bit, word] : kProtectionWords) {
    if (protection & bit) return guard ? std::string(word) + "|GUARD" : std::string(word);
  }
  return guard ? "GUARD" : hex_value(protection);
}

std::string allocation_type_text(std::uint32_t type) {
  switch (type) {
    case kMemPrivate:
      return "MEM_PRIVATE";
    case kMemMapped:
      return "MEM_MAPPED";
    case kMemImage:
      return "MEM_IMAGE";
    default:
      return hex_value(type);
  }
}

// Shannon entropy in bits per byte, from 0 when all bytes are equal to 8 when all 256 values are
// equally common. Shares of 1/4 and 3/4 give 0.811, rounded to 0.81.
double byte_entropy(std::span<const std::byte> bytes) {
  if (bytes.empty()) return 0;
  std::array<std::size_t, 256> counts{};
  for (auto byte : bytes) ++counts[std::to_integer<std::uint8_t>(byte)];
  const double total = static_cast<double>(bytes.size());
  double entropy = 0;
  for (auto count : counts) {
    // The logarithm of 0 is minus infinity, and multiplying it by 0 would turn the whole sum into
    // NaN.
    if (count == 0) continue;
    const double share = static_cast<double>(count) / total;
    entropy -= share * std::log2(share);
  }
  return std::round(entropy * 100) / 100;
}

std::vector<MemoryRegion> walk_regions(ProcessMemory& memory) {
  std::vector<MemoryRegion> regions;
  std::uint64_t address = 0;
  while (auto region = memory.query(address)) {
    // Uncommitted regions are not recorded, but the walk still has to step over them.
    if (region->state == kMemCommit) regions.push_back(region_record(memory, *region));
    const std::uint64_t next = region->base_address + region->size;
    // The end of the address space wraps to 0; an answer that does not move on would never end.
    if (next == 0 || next <= address) break;
    address = next;
  }
  return regions;
}

std::vector<MemoryRegion> trim_regions(std::vector<MemoryRegion> regions) {
  if (regions.size() <= kRegionsKeptWhole) return regions;
  // Largest first; the stable sort leaves regions of equal size in address order.
  std::stable_sort(regions.begin(), regions.end(),
                   [](const MemoryRegion& a, const MemoryRegion& b) { return a.size > b.size; });
  // Copied before the list is cut, as the cut would drop the small suspicious ones.
  std::vector<MemoryRegion> suspicious;
  std::copy_if(regions.begin(), regions.end(), std::back_inserter(suspicious),
               [](const MemoryRegion& r) { return r.suspicious; });
  regions.resize(kLargestRegionsKept);
  for (auto& region : suspicious) {
    const bool kept =
        std::any_of(regions.begin(), regions.begin() + kLargestRegionsKept,
                    [&](const MemoryRegion& r) { return r.base_address == region.base_address; });
    // Only suspicious regions outside the largest ones are added, so none appears twice and the
    // result can be longer than kLargestRegionsKept.
    if (!kept) regions.push_back(std::move(region));
  }
  return regions;
}

}  // namespace hx::scanner
