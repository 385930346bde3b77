#pragma once
// The emulated `wmic process ... /format:csv`: this machine's own processes, read from /proc.

#include <filesystem>
#include <memory>

#include "platform/emulated_windows/emulated_tool.h"

namespace hx::platform::emulated_windows {

std::unique_ptr<EmulatedTool> make_wmic_tool_reading(std::filesystem::path proc_root);
std::unique_ptr<EmulatedTool> make_wmic_tool();

}  // namespace hx::platform::emulated_windows
