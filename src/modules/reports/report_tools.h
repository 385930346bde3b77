#pragma once
// How the report checks run Windows tools, and what they read from a tool's output.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hx::reports {

// Where `program`'s output comes from, as a report section names it: "Emulated Windows host" when
// the emulated host answers it from its own records, else "This computer".
std::string output_source(std::string_view program);

// The lines of an output, without their carriage returns.
std::vector<std::string_view> output_lines(std::string_view output);

// "Label : value" (Format-List, sc) or "Label: value" (manage-bde): the value after the first
// colon, trimmed, when the trimmed text before it equals `label` in any ASCII case.
[[nodiscard]] std::optional<std::string_view> labelled_value(std::string_view line,
                                                             std::string_view label);

}  // namespace hx::reports
