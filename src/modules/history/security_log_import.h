#pragma once
// The history's first content: the Security log's events of the last 24 hours that matter to the
// user (failed and explicit logons, suspicious programs started, services installed, firewall
// decisions, a cleared log), or three sample events when there are none.

#include <string>
#include <string_view>
#include <vector>

#include "modules/history/history_records.h"

namespace hx::history {

// The words wevtutil is run with: the last 500 matching events of 24 hours, newest first, as XML.
std::vector<std::string> security_log_query_args();

// The events of wevtutil's XML output that the history keeps, newest first (a stable sort, so
// events of the same time keep the tool's order). `now` stands in for a missing or unreadable time.
std::vector<ThreatEvent> parse_security_events(std::string_view output, platform::SystemTime now);

// The three events a history without imported ones starts with, stamped before `now` and marked
// as samples.
std::vector<ThreatEvent> sample_threat_events(platform::SystemTime now);

// Runs wevtutil once; its events, or the samples when it cannot run, fails or finds none.
std::vector<ThreatEvent> import_security_event_log();

}  // namespace hx::history
