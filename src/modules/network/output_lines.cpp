/*
 * Cuts the text by searching for one line feed after another and returns views into it, so the
 * text must outlive the lines.
 */
#include "modules/network/output_lines.h"

namespace hx::network {

std::vector<std::string_view> output_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace hx::network
