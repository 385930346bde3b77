/*
 * Finds one log's events in the emulated state and counts those with a given id, treating
 * malformed data as absent.
 */
#include "platform/emulated_windows/event_log_area.h"

#include <string>

#include "platform/ascii_text.h"

namespace hx::platform::emulated_windows {

// Windows names logs without regard to case ("security" is the Security log).
const StateDocument* logged_entries(const StateDocument& document, std::string_view log) {
  auto area = document.find(std::string(kEventLogArea));
  if (area == document.end() || !area->is_object()) return nullptr;
  for (const auto& [name, events] : area->items()) {
    // The first matching name decides, even if its value is no list. The result points into the
    // document and must not outlive it.
    if (equal_ignoring_ascii_case(name, log)) return events.is_array() ? &events : nullptr;
  }
  return nullptr;
}

std::size_t count_logged_events(const StateDocument& document, std::string_view log,
                                std::uint32_t id) {
  const StateDocument* events = logged_entries(document, log);
  if (!events) return 0;
  std::size_t count = 0;
  for (const auto& event : *events) {
    if (!event.is_object()) continue;
    auto event_id = event.find("id");
    // Compared in 64 bits: narrowing would make 4294967301 count as 5.
    if (event_id != event.end() && event_id->is_number_unsigned() &&
        event_id->get<std::uint64_t>() == id)
      ++count;
  }
  return count;
}

}  // namespace hx::platform::emulated_windows
