#include "modules/reports/report_tools.h"

#include "core/text/tool_text.h"
#include "platform/ascii_text.h"

namespace hx::reports {

std::optional<std::string> run_hidden_command(std::string program, std::vector<std::string> args) {
  auto ran = core::run_tool_text(std::move(program), std::move(args), kReportToolTimeLimit);
  if (!ran) return std::nullopt;
  return std::move(ran->out);
}

std::vector<std::string_view> output_lines(std::string_view output) {
  return core::text_lines(output, core::kToolOutputLinesNoFinalEmpty);
}

std::optional<std::string_view> labelled_value(std::string_view line, std::string_view label) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  if (!platform::equal_ignoring_ascii_case(core::trim_ascii(line.substr(0, colon)), label))
    return std::nullopt;
  return core::trim_ascii(line.substr(colon + 1));
}

}  // namespace hx::reports
