#pragma once
// The emulated `netstat`, reading the socket tables under a /proc of the caller's choosing.

#include <filesystem>
#include <memory>

#include "platform/emulated_windows/emulated_tool.h"

namespace hx::platform::emulated_windows {

// `proc_root` stands for /proc: its net/tcp, net/tcp6, net/udp, net/udp6 and PID/fd links.
std::unique_ptr<EmulatedTool> make_netstat_tool_reading(std::filesystem::path proc_root);

}  // namespace hx::platform::emulated_windows
