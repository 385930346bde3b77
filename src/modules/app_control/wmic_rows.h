#pragma once
// The rows of `wmic process ... get ... /format:csv`: the node, then ExecutablePath, Name and a
// process id (ParentProcessId or ProcessId), unquoted, so a path or name may hold commas.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hx::app_control {

struct WmicProcessRow {
  std::string path;  // empty when wmic reports none
  std::string name;
  std::uint32_t id = 0;  // 0 when missing or not a number
};

// One line, read from the right: the node ends at the first comma and the id starts after the
// last. Between them lie the path and the name: the path is empty when the middle starts with a
// comma, else it ends at the first comma whose right side is the path's own last component (any
// case), else at the last comma. None for a blank line, the header or a line of fewer fields.
std::optional<WmicProcessRow> read_wmic_process_row(std::string_view line);

// Every row of the tool's output, in order.
std::vector<WmicProcessRow> read_wmic_process_rows(std::string_view output);

// A decimal unsigned 32-bit number, a leading "+" allowed; 0 for anything else or an overflow.
std::uint32_t read_wmic_process_id(std::string_view text);

}  // namespace hx::app_control
