#include "modules/history/threat_history.h"

#include <deque>
#include <iterator>
#include <limits>

#include "core/state/guarded.h"
#include "core/text/tool_text.h"
#include "core/text/uuid.h"
#include "modules/history/security_log_import.h"

namespace hx::history {
namespace {

using core::ThreatSeverity;

// Newest first, at most kMaxThreatEvents: a deque, so that adding at the front costs the same
// however full the history is.
using History = std::deque<ThreatEvent>;

History imported_history() {
  auto imported = import_security_event_log();
  return History(std::make_move_iterator(imported.begin()),
                 std::make_move_iterator(imported.end()));
}

// The import runs at the first use with the lock held, so that users who arrive meanwhile wait
// for that one import instead of starting their own.
core::Guarded<History>& history() {
  static auto* store = new core::Guarded<History>(imported_history);
  return *store;
}

std::optional<ThreatSeverity> severity_named(const std::string& text) {
  return ipc::variant_from_name<ThreatSeverity>(core::ascii_lower(text));
}

// The earliest time `days` reaches back to; none when it lies before what a time can hold, so
// that such a window keeps every event.
std::optional<platform::SystemTime> cutoff(std::uint32_t days, platform::SystemTime now) {
  using Rep = platform::SystemTime::rep;
  constexpr Rep kDayNanos = 86'400LL * 1'000'000'000LL;
  if (days > std::numeric_limits<Rep>::max() / kDayNanos) return std::nullopt;
  const Rep back = static_cast<Rep>(days) * kDayNanos;
  const Rep since_epoch = now.time_since_epoch().count();
  if (since_epoch < std::numeric_limits<Rep>::min() + back) return std::nullopt;
  return now - std::chrono::nanoseconds(back);
}

template <class Keep>
void keep_only(std::vector<ThreatEvent>& events, Keep keep) {
  std::erase_if(events, [&](const ThreatEvent& event) { return !keep(event); });
}

}  // namespace

void read_threat_history(const std::function<void(const std::vector<ThreatEvent>&)>& read) {
  history().read([&read](const History& events) {
    read(std::vector<ThreatEvent>(events.begin(), events.end()));
  });
}

std::expected<std::vector<ThreatEvent>, std::string> filter_threat_events(
    std::vector<ThreatEvent> events, const HistoryQuery& query, platform::SystemTime now) {
  if (query.days) {
    if (auto since = cutoff(*query.days, now))
      keep_only(events, [&](const ThreatEvent& e) { return e.timestamp >= *since; });
  }
  if (query.severity) {
    const auto severity = severity_named(*query.severity);
    if (!severity) return std::unexpected("Invalid severity");
    keep_only(events, [&](const ThreatEvent& e) { return e.severity == *severity; });
  }
  if (query.resolved)
    keep_only(events, [&](const ThreatEvent& e) { return e.resolved == *query.resolved; });
  if (query.limit && events.size() > *query.limit) events.resize(*query.limit);
  return events;
}

std::expected<std::vector<ThreatEvent>, std::string> get_threat_history(
    std::optional<HistoryQuery> query) {
  std::vector<ThreatEvent> events;
  read_threat_history([&](const std::vector<ThreatEvent>& all) { events = all; });
  if (!query) return events;
  return filter_threat_events(std::move(events), *query, platform::clock().now());
}

ThreatEvent add_threat_event(const std::string& threat_type, const std::string& severity,
                             const std::string& source, const std::string& description) {
  ThreatEvent event;
  event.id = core::new_uuid_string();
  event.threat_type = ipc::variant_from_name<ThreatType>(core::ascii_lower(threat_type))
                          .value_or(ThreatType::Other);
  event.severity = severity_named(severity).value_or(ThreatSeverity::Medium);
  event.source = source;
  event.description = description;
  event.timestamp = platform::clock().now();
  history().with([&event](History& events) {
    events.push_front(event);
    if (events.size() > kMaxThreatEvents) events.pop_back();
  });
  return event;
}

void reset_threat_history() {
  history().reset();
}

}  // namespace hx::history
