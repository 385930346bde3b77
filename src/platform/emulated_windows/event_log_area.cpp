#include "platform/emulated_windows/event_log_area.h"

#include <string>

namespace hx::platform::emulated_windows {

std::size_t count_logged_events(const StateDocument& document, std::string_view log,
                                std::uint32_t id) {
  auto area = document.find(std::string(kEventLogArea));
  if (area == document.end() || !area->is_object()) return 0;
  auto events = area->find(std::string(log));
  if (events == area->end() || !events->is_array()) return 0;
  std::size_t count = 0;
  for (const auto& event : *events) {
    if (!event.is_object()) continue;
    auto event_id = event.find("id");
    if (event_id != event.end() && event_id->is_number_unsigned() &&
        event_id->get<std::uint64_t>() == id)
      ++count;
  }
  return count;
}

}  // namespace hx::platform::emulated_windows
