#pragma once
// The threads that scans run on: each scan holds one thread of the blocking pool for its whole
// walk, and is counted here until it ends.

#include <chrono>
#include <cstddef>
#include <functional>

namespace hx::scanner {

// Starts `work` on the blocking pool; throws when it cannot be handed over (as a test's starter
// may). `work` must not throw.
void start_scan_thread(std::function<void()> work);

// Scan threads started and not yet ended.
std::size_t running_scan_threads();

// Waits until no scan thread runs; false when some still ran after `limit`.
[[nodiscard]] bool wait_for_scan_threads(std::chrono::milliseconds limit);

// How threads are started, for tests that hold a scan back or make starting fail. The starter
// gets the work to run; nullptr restores the blocking pool.
using ThreadStarter = std::function<void(std::function<void()>)>;
void set_scan_thread_starter(ThreadStarter starter);

}  // namespace hx::scanner
