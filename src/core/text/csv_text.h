#pragma once
// Reading the comma-separated lines that Windows tools print (`tasklist /fo csv`).

#include <string>
#include <string_view>
#include <vector>

namespace hx::core {

// The fields of one CSV line: quotes toggle quoting and are dropped, so a comma inside a quoted
// field stays in it; fields are trimmed of ASCII white space.
std::vector<std::string> csv_fields(std::string_view line);

}  // namespace hx::core
