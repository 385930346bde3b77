/*
 * Runs scan bodies on the blocking pool, or through a replacement starter, and keeps a count of
 * them that others can read or wait on. The count rises before the hand-over and falls when the
 * work returns or the hand-over throws. One mutex guards the count and the starter.
 */
#include "modules/scanner/scan_thread.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "ipc/runtime.h"

namespace hx::scanner {
namespace {

struct Threads {
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t running = 0;
  ThreadStarter starter;
};

// Never destroyed: scans report their end here, possibly after main has returned.
Threads& threads() {
  static Threads* const instance = new Threads;
  return *instance;
}

void note_end() {
  Threads& t = threads();
  std::lock_guard lock(t.mutex);
  --t.running;
  t.ended.notify_all();
}

}  // namespace

void start_scan_thread(std::function<void()> work) {
  Threads& t = threads();
  ThreadStarter starter;
  {
    std::lock_guard lock(t.mutex);
    ++t.running;
    // Copied so that it is called without the lock: a starter that ran the work at once would
    // otherwise block in note_end.
    starter = t.starter;
  }
  auto counted = [work = std::move(work)] {
    work();
    note_end();
  };
  try {
    if (starter) {
      starter(std::move(counted));
    } else {
      ipc::Runtime::shared().spawn_blocking(std::move(counted));
    }
  } catch (...) {
    note_end();
    throw;
  }
}

std::size_t running_scan_threads() {
  Threads& t = threads();
  std::lock_guard lock(t.mutex);
  return t.running;
}

bool wait_for_scan_threads(std::chrono::milliseconds limit) {
  Threads& t = threads();
  std::unique_lock lock(t.mutex);
  // The predicate is tested first, so with nothing running this returns true without waiting.
  return t.ended.wait_for(lock, limit, [&] { return t.running == 0; });
}

void set_scan_thread_starter(ThreadStarter starter) {
  Threads& t = threads();
  std::lock_guard lock(t.mutex);
  t.starter = std::move(starter);
}

}  // namespace hx::scanner
