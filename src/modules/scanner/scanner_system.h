#pragma once
// scanner_system(): the scanner's one snapshot of the running processes, shared by memory
// forensics, behaviour analysis and the advanced scan. Created on first use; its process
// information is refreshed only when the last refresh is 5 whole seconds old or more (on the
// clock's uptime), however often it is used. One lock (a core::Guarded's), taken by every use.

#include <chrono>
#include <utility>
#include <vector>

#include "core/state/guarded.h"
#include "platform/system_handle.h"

namespace hx::scanner {

struct ProcessSnapshot {
  platform::SystemHandle handle;
  std::chrono::milliseconds last_refresh{0};
};

// The snapshot, taken at the first use.
core::Guarded<ProcessSnapshot>& scanner_system();

// The snapshot's processes, refreshed first when they are old enough. The caller holds the lock.
const std::vector<platform::ProcessInfo>& refreshed_processes(ProcessSnapshot& snapshot);

// Runs `use` on the refreshed snapshot's processes, in the snapshot's order, holding the lock.
template <class F>
auto with_scanner_processes(F&& use) {
  return scanner_system().with([&](ProcessSnapshot& snapshot) {
    return std::forward<F>(use)(refreshed_processes(snapshot));
  });
}

// The process `pid` of the snapshot; nullptr when it is not there.
const platform::ProcessInfo* find_process(const std::vector<platform::ProcessInfo>& processes,
                                          std::uint32_t pid);

}  // namespace hx::scanner
