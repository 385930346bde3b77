#include "modules/security_hardening/hardening_steps.h"

#include <string_view>

#include "core/state/app_state.h"
#include "platform/value_source.h"

namespace hx::security_hardening {
namespace {

struct StepText {
  const char* id;
  const char* title;
  const char* description;
  const char* category;
  const char* impact;
  const char* action;
  // The module switch whose being on completes the step; none for a step nothing records.
  bool core::ModulesEnabled::*module_switch = nullptr;
};

// In the order answered. The three that switch a module on are completed by that switch.
// Nothing records the others being done (a scan run, connections reviewed, a page's settings
// applied), so they are never completed here: a switched-on module is not a scan run.
constexpr StepText kSteps[] = {
    {"fw", "Enable Firewall Protection",
     "Monitor and control network traffic with the built-in firewall manager", "Network", "high",
     "toggle_module:firewall", &core::ModulesEnabled::firewall},
    {"av", "Activate Malware Scanner",
     "Enable real-time scanning with YARA rules and behavioral analysis", "Endpoint", "critical",
     "toggle_module:scanner", &core::ModulesEnabled::scanner},
    {"enc", "Set Up File Encryption", "Protect sensitive files with AES-256-GCM encryption", "Data",
     "high", "toggle_module:encryption", &core::ModulesEnabled::encryption},
    {"vuln", "Run Vulnerability Scan", "Check for CVEs, outdated software, and weak configurations",
     "Endpoint", "high", "navigate:/vulnerability"},
    {"net", "Review Network Connections",
     "Inspect active connections and identify suspicious traffic", "Network", "medium",
     "navigate:/network"},
    {"hard", "Apply Security Hardening",
     "Enable memory protection, secure logging, and rate limiting", "System", "high",
     "navigate:/security-hardening"},
    {"tamper", "Enable Tamper Detection",
     "Monitor file integrity, detect anomalies, and verify secure boot", "System", "medium",
     "navigate:/tamper-detection"},
    {"scan_full", "Run a Full System Scan",
     "Perform a comprehensive scan of all drives for malware", "Endpoint", "high",
     "navigate:/scanner"},
};

}  // namespace

std::vector<HardeningStep> get_hardening_steps() {
  const auto on = core::AppState::instance().with_settings(
      [](const core::AppSettings& settings) { return settings.modules_enabled; });
  // The firewall module keeps the emulated host's rules where netsh is emulated.
  bool emulated_firewall =
      platform::tool_source("netsh") == platform::ValueSource::EmulatedWindowsHost;
  std::vector<HardeningStep> steps;
  for (const auto& text : kSteps) {
    bool completed = text.module_switch && on.*text.module_switch;
    bool emulated = emulated_firewall && std::string_view(text.id) == "fw";
    steps.push_back({text.id, text.title, text.description, text.category, completed, text.impact,
                     text.action, emulated});
  }
  return steps;
}

}  // namespace hx::security_hardening
