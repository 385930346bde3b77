#pragma once
// Reading the program image a running process was started from, as the process itself holds it
// (so a file replaced or deleted on disk since the start is still the one read).

#include <cstdint>
#include <expected>
#include <string_view>

#include "platform/file_read.h"

namespace hx::platform {

// Opens the executable image of process `pid` when its name still begins like `name` (ASCII
// letters in either case; the system may keep only the first 15 bytes). The process is pinned
// first and must still run once the image is open, so a process that ended and whose id was
// reused on the way is never read: that, and no such process, fail as Missing.
[[nodiscard]] std::expected<RegularFileReader, OpenFailure> open_process_image(
    std::uint32_t pid, std::string_view name);

}  // namespace hx::platform
