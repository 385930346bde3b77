#pragma once
// /proc/PID/maps as Windows memory regions: one committed region per line, except anonymous
// mappings without any access, which are reserved address space.

#include <string_view>
#include <vector>

#include "platform/process_memory.h"

namespace hx::platform::linux_sources {

// The lines of a maps text as regions, in the text's order. `executable` is the target of
// /proc/PID/exe (empty when unknown): its mappings, those of shared objects and the kernel's
// [vdso], [vvar] and [vsyscall] are image memory. Lines that do not read are left out.
std::vector<MemoryRegionInfo> parse_proc_maps(std::string_view text, std::string_view executable);

}  // namespace hx::platform::linux_sources
