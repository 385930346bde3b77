#pragma once
// Test-only resets of the process-wide objects, each back to what a newly started process has.
// Each is defined beside the state it restores, in that state's own source file, so that it
// changes when the state does; only tests declare them. Call them while no task uses the state.

namespace hx::core {

void reset_database();              // closes the connection
void reset_app_state();             // stored settings reloaded, activity and alerts empty
void reset_shared_system_handle();  // the next use samples the system-information reader anew
void reset_monitoring();            // monitoring off, no events counted, no thresholds crossed

}  // namespace hx::core

namespace hx::app_control {

void reset_app_control();  // the initial policy, no cached verdict

}  // namespace hx::app_control

namespace hx::flagship {

void reset_playbook_audit_trail();  // no entry
void reset_rule_pack_checks();      // no pack ever verified

}  // namespace hx::flagship

namespace hx::history {

void reset_threat_history();  // not yet imported: the next use imports again

}  // namespace hx::history

namespace hx::scanner {

void reset_scan_state();         // no scan
void reset_custom_yara_rules();  // no user rules, no summary entries
void reset_scanner_system();     // the next use takes a new process snapshot

}  // namespace hx::scanner

namespace hx::network {

void reset_firewall_rule_cache();   // no rule added
void reset_hostname_cache();        // no host names
void reset_network_monitor();       // monitor stopped and gone, counts 0, period 60 s
void reset_network_stats_sample();  // the next statistics call is the first

}  // namespace hx::network

namespace hx::vpn {

void reset_vpn_state();  // "disconnected", no counts; call while no connect or disconnect runs

}  // namespace hx::vpn

namespace hx::management {

void reset_msp_state();      // nothing configured
void reset_console_store();  // no console record, as after a restart

}  // namespace hx::management

namespace hx::reports {

void reset_report_store();  // no report, as after a restart

}  // namespace hx::reports

namespace hx::compliance {

void reset_compliance_store();  // the next use loads the database afresh

}  // namespace hx::compliance

namespace hx::plugins {

void reset_plugin_registry();  // not yet built: the next use makes the catalogue with new ids

}  // namespace hx::plugins

namespace hx::security_hardening {

void reset_hardening_store();  // fresh flags and limits, empty lists, created now

}  // namespace hx::security_hardening

namespace hx::isolation {

void reset_isolation_store();  // the built-in profiles only, as after a restart

}  // namespace hx::isolation

namespace hx::tamper_detection {

void reset_tamper_store();  // not yet created: the next command builds it anew

}  // namespace hx::tamper_detection
