#pragma once
// Programs started to outlive their starter, as a service manager starts a service: in a session
// of their own, with no tie to the starter's terminal or process group, output appended to a
// file, never left behind as a zombie of the starter. A process is named by its id together with
// its start time, so that an id the system has since given to another process is not mistaken
// for it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace hx::platform {

struct DetachedProcess {
  std::int64_t pid = 0;
  std::uint64_t start_ticks = 0;  // the system's record of when it started
};

// Starts `argv` (argv[0] an absolute path) with standard input empty and standard output and
// error appended to `output`. Fails with the system's description when it cannot be started.
[[nodiscard]] std::expected<DetachedProcess, std::string> start_detached(
    const std::vector<std::string>& argv, const std::filesystem::path& output);

// Whether that process still runs (a process that has ended but was not yet reaped has ended).
bool detached_process_alive(const DetachedProcess& process);

// Asks it to stop (SIGTERM); false when it no longer runs.
[[nodiscard]] bool stop_detached_process(const DetachedProcess& process);

}  // namespace hx::platform
