#include "platform/emulated_windows/event_log_area.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace hx::platform::emulated_windows {

namespace {

bool same_log_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

}  // namespace

// Windows names logs without regard to case ("security" is the Security log).
const StateDocument* logged_entries(const StateDocument& document, std::string_view log) {
  auto area = document.find(std::string(kEventLogArea));
  if (area == document.end() || !area->is_object()) return nullptr;
  for (const auto& [name, events] : area->items()) {
    if (same_log_name(name, log)) return events.is_array() ? &events : nullptr;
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
    if (event_id != event.end() && event_id->is_number_unsigned() &&
        event_id->get<std::uint64_t>() == id)
      ++count;
  }
  return count;
}

}  // namespace hx::platform::emulated_windows
