/*
 * Answers questions about the isolation store without changing it: its profiles, its newest events
 * and a dashboard of counts. Each function takes what it needs in a single read and returns its
 * own copy.
 */
#include "modules/isolation/isolation_overview.h"

#include <algorithm>

#include "modules/isolation/isolation_store.h"

namespace hx::isolation {

std::vector<IsolationProfile> get_isolation_profiles() {
  return isolation_store().read(
      [](const IsolationContents& contents) { return contents.profiles.all(); });
}

std::vector<IsolationEvent> get_isolation_events(std::optional<std::uint64_t> limit) {
  auto events = isolation_store().read([](const IsolationContents& contents) {
    return std::vector<IsolationEvent>(contents.events.begin(), contents.events.end());
  });
  // Sorts the copy, after the read has ended. Events with the same time keep the store's order.
  std::ranges::stable_sort(events, std::ranges::greater{}, &IsolationEvent::timestamp);
  // Capped at the number of events, so the resize can only shrink the list: a limit of 50 with 3
  // events keeps 3, and 0 gives an empty list.
  const auto keep = std::min<std::uint64_t>(limit.value_or(kDefaultEventLimit), events.size());
  events.resize(static_cast<std::size_t>(keep));
  return events;
}

IsolationDashboard get_isolation_dashboard() {
  // Totals and running counts come from the same read, so they describe one state of the store.
  return isolation_store().read([](const IsolationContents& contents) {
    IsolationDashboard counts{
        .total_sandboxes = contents.sandboxes.size(),
        .total_containers = contents.containers.size(),
        .isolated_processes = contents.processes.size(),
        .total_profiles = contents.profiles.size(),
        .recent_events = std::min<std::uint64_t>(contents.events.size(), kRecentEventCap)};
    for (const auto& sandbox : contents.sandboxes.records())
      counts.running_sandboxes += sandbox.status == SandboxStatus::Running ? 1 : 0;
    for (const auto& container : contents.containers.records())
      counts.running_containers += container.status == ContainerStatus::Running ? 1 : 0;
    for (const auto& event : contents.events)
      counts.security_violations += event.event_type == IsolationEventType::SecurityViolation;
    return counts;
  });
}

}  // namespace hx::isolation
