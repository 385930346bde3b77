#pragma once
// The process-wide threat history: in memory only, newest first, filled by one import on first
// use (concurrent first users wait for that one import), then only ever added to at the front,
// keeping its newest kMaxThreatEvents.

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "modules/history/history_records.h"

namespace hx::history {

// A bound on what callers can make the process hold; the import brings at most 500.
inline constexpr std::size_t kMaxThreatEvents = 10'000;

// Calls `read` with the whole list under the history's read lock, importing first if needed.
void read_threat_history(const std::function<void(const std::vector<ThreatEvent>&)>& read);

// The events `query` keeps, in list order; "Invalid severity" for a severity that is not one of
// the four words (any case).
[[nodiscard]] std::expected<std::vector<ThreatEvent>, std::string> filter_threat_events(
    std::vector<ThreatEvent> events, const HistoryQuery& query, platform::SystemTime now);

[[nodiscard]] std::expected<std::vector<ThreatEvent>, std::string> get_threat_history(
    std::optional<HistoryQuery> query);

// A new event of now at the front of the history, the oldest going past kMaxThreatEvents.
// Unknown types are "other", unknown severities "medium".
ThreatEvent add_threat_event(const std::string& threat_type, const std::string& severity,
                             const std::string& source, const std::string& description);

}  // namespace hx::history
