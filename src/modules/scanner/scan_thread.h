#pragma once
// The operating-system threads that scans run on: one detached thread per scan.

#include <chrono>
#include <cstddef>
#include <functional>

namespace hx::scanner {

// Starts `work` on a detached thread of its own; throws std::system_error when no thread can be
// started. `work` must not throw.
void start_scan_thread(std::function<void()> work);

// Scan threads started and not yet ended.
std::size_t running_scan_threads();

// Waits until no scan thread runs; false when some still ran after `limit`.
[[nodiscard]] bool wait_for_scan_threads(std::chrono::milliseconds limit);

// How threads are started, for tests that hold a scan back or make starting fail. The starter
// gets the work to run; nullptr restores detached operating-system threads.
using ThreadStarter = std::function<void(std::function<void()>)>;
void set_scan_thread_starter(ThreadStarter starter);

}  // namespace hx::scanner
