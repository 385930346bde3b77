// What the EDR timeline reads from tasklist and netstat, and the emulated tasklist's rows read
// back. The first byte picks the reader, the rest is the tool's output or a process name.

#include <algorithm>
#include <map>

#include "fuzz_input.h"
#include "modules/history/edr_timeline.h"
#include "platform/emulated_windows/tasklist.h"

namespace {

using namespace hx::history;

void check_timeline(std::string_view text) {
  const auto processes = parse_tasklist_csv(text);
  const auto connections = timeline_connections(text);
  const auto events = build_edr_timeline(processes, connections, {});
  hx::fuzz::require(events.size() <= processes.size() + connections.size(), "one event per row");
  std::map<std::string, const EdrTimelineEvent*> by_id;
  for (const auto& event : events) by_id[event.id] = &event;
  for (const auto& event : events) {
    hx::fuzz::require(event.risk_score <= 100, "risks stay within 100");
    for (const auto& related : event.related_events) {
      auto other = by_id.find(related);
      hx::fuzz::require(other != by_id.end(), "links name events of the answer");
      const auto& back = other->second->related_events;
      hx::fuzz::require(std::ranges::find(back, event.id) != back.end(), "links go both ways");
    }
  }
  hx::fuzz::require(
      std::ranges::is_sorted(events, std::ranges::greater{}, &EdrTimelineEvent::risk_score),
      "highest risk first");
}

void check_address(std::string_view text) {
  const auto [host, port] = split_host_port(text);
  hx::fuzz::require(host.size() + port.size() <= text.size() + 1, "the parts come from the text");
  (void)is_private_address(host);
}

// A name the emulated tasklist writes comes back as one row of that name and pid.
void check_rendered_name(std::string_view name) {
  const std::string safe = hx::platform::emulated_windows::csv_safe(name);
  const std::string table =
      "\"Image Name\",\"PID\"\r\n\"" + safe +
      "\",\"42\",\"Console\",\"1\",\"1 K\",\"Running\",\"N/A\",\"0:00:00\",\"N/A\"\r\n";
  const auto rows = parse_tasklist_csv(table);
  hx::fuzz::require(rows.size() == 1, "one process is one row");
  hx::fuzz::require(rows[0].pid == 42, "a name cannot move the pid column");
  hx::fuzz::require(rows[0].status == "Running", "a name cannot move the status column");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto text = hx::fuzz::as_text(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      check_timeline(text);
      break;
    case 1:
      check_address(text);
      break;
    default:
      check_rendered_name(text);
      break;
  }
  return 0;
}
