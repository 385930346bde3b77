#pragma once

namespace hx::ipc {
class Registry;
}

namespace hx::scanner {

// start_scan, start_custom_scan, get_scan_status, stop_scan, get_scan_results,
// quarantine_threats; add_yara_rule, initialize_yara_rules, get_yara_rules, scan_with_yara;
// scan_memory_forensics, analyze_behavioral_patterns, perform_advanced_scan
void register_scanner_commands(ipc::Registry& registry);

}  // namespace hx::scanner
