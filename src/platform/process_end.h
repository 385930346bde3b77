#pragma once
// Ending a process on request from outside (a response action, the emulated taskkill): which
// processes may never be ended, and ending one without ever hitting another that took its id.

#include <cstdint>
#include <expected>
#include <string>

namespace hx::platform {

// Fails with why `pid` must not be ended: the system's own ids (0 and 4 on Windows), this program
// and every process above it, the init process and kernel threads, and the system's own processes.
// Those are judged by what a process cannot choose, never by its name: a program in the operating
// system's own folders (system_folders.h) that only the administrator can write, run as the
// administrator or a system account (Linux: root, an account below 1000 or nobody).
[[nodiscard]] std::expected<void, std::string> check_process_may_end(std::uint32_t pid);

enum class EndOutcome {
  Ended,         // it is gone
  NotFound,      // no process has that id
  Refused,       // check_process_may_end named a reason
  AccessDenied,  // the system did not allow it
  StillRunning,  // the signal was sent, but it had not ended when the wait ran out
};

struct EndResult {
  EndOutcome outcome = EndOutcome::NotFound;
  std::string reason;  // the refusal or the system's error text
};

// Ends `pid` (at once when `force`, else asking it to end) and waits briefly for it to go. The
// process is pinned before it is checked, so a process that ends and whose id is reused on the
// way is never the one signalled.
[[nodiscard]] EndResult end_process(std::uint32_t pid, bool force);

}  // namespace hx::platform
