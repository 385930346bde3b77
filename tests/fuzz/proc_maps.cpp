// /proc/PID/maps texts as the process-memory stand-in reads them: the first line is taken as the
// executable's path, the rest as the maps text.

#include <algorithm>

#include "fuzz_input.h"
#include "platform/linux/proc_maps.h"

// Splits the input at its first newline, parses both halves, then holds each returned region to
// four rules.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx::platform;
  const auto input = hx::fuzz::as_text(data, size);
  // Without a newline, find gives npos, and the clamp makes the whole input the path and leaves
  // the maps text empty.
  const auto line_end = std::min(input.find('\n'), input.size());
  const auto executable = input.substr(0, line_end);
  // For "abc" the line end is 3 and the next position 4, past the size; substr would throw there,
  // so it is clamped to 3.
  const auto text = input.substr(std::min(line_end + 1, input.size()));
  for (const auto& region : linux_sources::parse_proc_maps(text, executable)) {
    hx::fuzz::require(region.size > 0, "a region is never empty");
    hx::fuzz::require(region.base_address + region.size > region.base_address,
                      "a region ends inside the address space");
    hx::fuzz::require(region.state == kMemCommit || region.state == kMemReserve,
                      "a region is committed or reserved");
    hx::fuzz::require(
        region.type == kMemPrivate || region.type == kMemMapped || region.type == kMemImage,
        "a region has one of the three types");
    // Clearing the lowest set bit must leave nothing: 4 & 3 is 0 and passes, 6 & 5 is 4 and fails.
    // Zero would pass that test too, so it is excluded first.
    hx::fuzz::require(region.protection != 0 && (region.protection & (region.protection - 1)) == 0,
                      "a region has exactly one protection");
  }
  return 0;
}
