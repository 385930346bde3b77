#pragma once
// The emulated `tasklist /fo csv [/v] [/nh]`: this machine's own processes, read from /proc, in
// the table Windows prints.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/emulated_windows/emulated_tool.h"

namespace hx::platform::emulated_windows {

// A field as tasklist's CSV may hold it: quotes and control characters of a name that some user
// chose become harmless characters, so one process stays one row of the right columns.
std::string csv_safe(std::string_view field);

// "12,345 K".
std::string kilobytes_text(std::uint64_t bytes);

std::unique_ptr<EmulatedTool> make_tasklist_tool_reading(std::filesystem::path proc_root);
std::unique_ptr<EmulatedTool> make_tasklist_tool();

}  // namespace hx::platform::emulated_windows
