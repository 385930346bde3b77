#pragma once
// The one way work is spread over the cores: how many workers a piece of work uses, and the
// threads they run on. The threads come from one process-wide set that is never destroyed (a job
// may still run while the process exits): a thread is started only when no idle one is free, at
// most kMostWorkerThreads in all, and an idle thread waits for the next job instead of ending.
// Nothing else starts a thread for a module.

#include <functional>
#include <optional>
#include <string_view>

namespace hx::platform {

// No piece of work uses more workers than this, whatever the machine.
inline constexpr unsigned kMostWorkers = 16;
// Threads of the set; a job that finds every one busy waits for the first to come free.
inline constexpr unsigned kMostWorkerThreads = 256;

// How many workers one piece of work uses: the cores this process may run on, at most
// kMostWorkers, lowered by HALVORIX_WORKERS and by `requested` when either is given (above 0).
// Never below 1.
unsigned worker_count(unsigned requested = 0);
// The same from its inputs: `variable` is HALVORIX_WORKERS as set (nothing when unset); only a
// plain decimal number above 0 counts, anything else is as if unset.
unsigned worker_count_of(std::optional<std::string_view> variable, unsigned usable_cores,
                         unsigned requested);

// Runs job(0), ..., job(workers - 1) side by side, job(0) on the calling thread, and returns
// once every one that ran has returned; then it rethrows what job(0) threw, else what the first
// other job to fail threw.
// A job that had not begun by the time job(0) returned is not run any more, nor one that found
// no thread: the jobs are to share one body of work (each taking the next piece until none is
// left), which fewer of them still finish.
void run_on_workers(unsigned workers, const std::function<void(unsigned worker)>& job);

// Starts `job` on a thread of the set without waiting for it; false when it has no thread and
// none could be started. For work whose caller may stop waiting for it (a walk stopped while a
// file holds a worker): the job owns what it uses, and must not throw.
[[nodiscard]] bool start_on_worker_thread(std::function<void()> job);

}  // namespace hx::platform
