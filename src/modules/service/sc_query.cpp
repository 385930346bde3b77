/*
 * Finds the service's state by scanning `sc query` text line by line for a STATE line with a known
 * word.
 */
#include "modules/service/sc_query.h"

#include <array>
#include <utility>

#include "core/text/tool_text.h"
#include "core/text/unicode_text.h"

namespace hx::service {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kStates = {{
    {"RUNNING", "running"},
    {"STOPPED", "stopped"},
    {"PAUSED", "paused"},
}};

}  // namespace

std::string service_state_from_query(std::string_view sc_output) {
  // Kept in a named variable because the lines below are views into it.
  const std::string text = core::lossy_utf8(sc_output);
  for (const std::string_view line : core::text_lines(text)) {
    // A STATE line with another word, such as START_PENDING, does not end the search; later lines
    // are still read.
    if (line.find("STATE") == std::string_view::npos) continue;
    for (const auto& [word, state] : kStates) {
      if (line.find(word) != std::string_view::npos) return std::string(state);
    }
  }
  return "unknown";
}

}  // namespace hx::service
