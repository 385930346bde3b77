#pragma once
// The SOC review: running processes, the firewall, network connections and Windows services, each
// read from one tool's output (none: the tool could not be run).

#include <vector>

#include "modules/reports/compliance_checks.h"

namespace hx::reports {

ReportSection check_running_processes(const ToolOutputText& tasklist);
ReportSection check_network_connections(const ToolOutputText& netstat);
ReportSection check_windows_services(const ToolOutputText& sc);

// Runs tasklist, netsh, netstat and sc in that order, then reads them in the same order.
std::vector<ReportSection> run_soc_checks();

}  // namespace hx::reports
