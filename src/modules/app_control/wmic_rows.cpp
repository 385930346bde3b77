/*
 * Turns the text wmic prints into rows, judging each line on its own and leaving out those that
 * are no row. As commas inside a path or name are not quoted, the fields are found from the outer
 * commas inwards, and the split between path and name rests on the path ending in the name.
 */
#include "modules/app_control/wmic_rows.h"

#include "core/text/tool_text.h"
#include "core/text/unicode_text.h"
#include "platform/ascii_text.h"

namespace hx::app_control {
namespace {

std::string_view last_component(std::string_view path) {
  const auto slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Where ExecutablePath ends in "ExecutablePath,Name".
std::size_t path_end(std::string_view middle) {
  if (middle.starts_with(',')) return 0;
  // In "C:\a,b\x,y.exe,x,y.exe" the first two commas fail, since "a" and "x" differ from what
  // follows them; at the third both sides give "x,y.exe".
  for (std::size_t comma = middle.find(','); comma != std::string_view::npos;
       comma = middle.find(',', comma + 1)) {
    if (platform::equal_ignoring_ascii_case(last_component(middle.substr(0, comma)),
                                            middle.substr(comma + 1)))
      return comma;
  }
  // The caller has made sure that the middle holds a comma, so this always finds one.
  return middle.rfind(',');
}

}  // namespace

std::uint32_t read_wmic_process_id(std::string_view text) {
  return core::plain_decimal<std::uint32_t>(text).value_or(0);
}

std::optional<WmicProcessRow> read_wmic_process_row(std::string_view line) {
  line = platform::trim_ascii(line);
  if (line.empty() || line.starts_with("Node")) return std::nullopt;
  const auto first = line.find(',');
  const auto last = line.rfind(',');
  if (first == std::string_view::npos || first == last) return std::nullopt;
  const std::string_view middle = line.substr(first + 1, last - first - 1);
  // For "HOST,,System,4" the middle is ",System", which gives an empty path, the name "System" and
  // the id 4.
  if (middle.find(',') == std::string_view::npos) return std::nullopt;
  const std::size_t end = path_end(middle);
  return WmicProcessRow{std::string(platform::trim_ascii(middle.substr(0, end))),
                        std::string(platform::trim_ascii(middle.substr(end + 1))),
                        read_wmic_process_id(platform::trim_ascii(line.substr(last + 1)))};
}

std::vector<WmicProcessRow> read_wmic_process_rows(std::string_view output) {
  const std::string text = core::lossy_utf8(output);
  std::vector<WmicProcessRow> rows;
  for (std::string_view line : platform::text_lines(text)) {
    if (auto row = read_wmic_process_row(line)) rows.push_back(std::move(*row));
  }
  return rows;
}

}  // namespace hx::app_control
