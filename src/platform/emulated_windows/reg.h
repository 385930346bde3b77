#pragma once
// The emulated `reg`: registry queries answered from a table of values, each drawn from the Linux
// state that stands for it (the machine GUID from /etc/machine-id).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/emulated_windows/emulated_tool.h"

namespace hx::platform::emulated_windows {

// Windows Defender's real-time switch, which `reg query` and PowerShell's Defender status read.
inline constexpr char kRealTimeProtection[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows Defender\\Real-Time Protection";
inline constexpr char kDisableRealtime[] = "DisableRealtimeMonitoring";

// What the "registry" area holds for value `name` of `key` (the full key path as reg prints it);
// none when the area does not name it.
[[nodiscard]] const StateDocument* registry_area_value(const StateDocument& document,
                                                       std::string_view key, std::string_view name);

// Where the table's values come from.
struct RegSources {
  std::filesystem::path machine_id_file = "/etc/machine-id";
};

// The machine GUID that a machine-id(5) text stands for: its 32 hex digits in lower case, written
// 8-4-4-4-12. Nothing for a text that holds anything else.
[[nodiscard]] std::optional<std::string> machine_guid_from_machine_id(std::string_view machine_id);

std::unique_ptr<EmulatedTool> make_reg_tool(RegSources sources);
std::unique_ptr<EmulatedTool> make_reg_tool();

}  // namespace hx::platform::emulated_windows
