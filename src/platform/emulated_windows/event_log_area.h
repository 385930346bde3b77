#pragma once
// The emulated Windows event logs: the state's "event_log" area, one list of events per log,
// oldest first.
//
//   {"event_log": {"Security": [{"id": 5157, "time": "2026-03-01T10:00:00Z", ...}, ...]}}
//
// Each event has at least its numeric "id"; the log's reader owns the other members.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/emulated_windows/state.h"

namespace hx::platform::emulated_windows {

inline constexpr std::string_view kEventLogArea = "event_log";

// The events of `log`, oldest first; nothing when the area or the log is absent or malformed.
const StateDocument* logged_entries(const StateDocument& document, std::string_view log);

// How many events of `log` have the id `id`; an absent or malformed area holds none.
std::size_t count_logged_events(const StateDocument& document, std::string_view log,
                                std::uint32_t id);

}  // namespace hx::platform::emulated_windows
