#pragma once
// Process records assigned to a sandbox or a container. Bookkeeping only: whatever the name says
// (this program, "1", "systemd"), no system process is looked up, signalled, suspended, moved or
// restricted, and none is started. Should this ever act on a real process, it must go through
// platform/process_end.h, whose refusals protect this program, its parents, PID 1 and the
// system's own processes.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "modules/isolation/isolation_records.h"

namespace hx::isolation {

// Exactly one of the two ids. A container id gives Standard (the container is not looked up); a
// sandbox id gives that sandbox's level, or Basic when no sandbox has it. The record has
// process_id 0, status Running and zero usage; the sandbox's or container's own list is left
// alone. Answers the record's id.
std::expected<std::string, std::string> isolate_process(
    const std::string& process_name, const std::optional<std::string>& sandbox_id,
    const std::optional<std::string>& container_id);

// Every record, oldest first.
std::vector<IsolatedProcess> get_running_processes();

}  // namespace hx::isolation
