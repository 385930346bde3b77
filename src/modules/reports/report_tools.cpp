/*
 * Stands between the report checks and the text that tools print: it names where an output came
 * from, cuts it into lines and reads a labelled value out of one line.
 */
#include "modules/reports/report_tools.h"

#include <algorithm>
#include <iterator>

#include "core/text/tool_text.h"
#include "platform/ascii_text.h"
#include "platform/value_source.h"

namespace hx::reports {

std::string output_source(std::string_view program) {
  using platform::ValueSource;
  // Emulated or not, these two list this machine's own processes and sockets.
  static constexpr std::string_view kReadThisComputer[] = {"tasklist", "netstat"};
  // These two are decided before tool_source is asked, so its answer for them never matters.
  const bool own = std::ranges::find(kReadThisComputer, program) != std::end(kReadThisComputer);
  return std::string(platform::value_source_text(own ? ValueSource::ThisComputer
                                                     : platform::tool_source(program)));
}

std::vector<std::string_view> output_lines(std::string_view output) {
  return core::text_lines(output, core::kToolOutputLinesNoFinalEmpty);
}

std::optional<std::string_view> labelled_value(std::string_view line, std::string_view label) {
  // Later colons stay in the value: "Start: 10:30" gives "10:30" for "Start".
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  if (!platform::equal_ignoring_ascii_case(core::trim_ascii(line.substr(0, colon)), label))
    return std::nullopt;
  return core::trim_ascii(line.substr(colon + 1));
}

}  // namespace hx::reports
