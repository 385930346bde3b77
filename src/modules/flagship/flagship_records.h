#pragma once
// The flagship capabilities as the commands answer them: response playbooks with their
// executions, dry runs and audit trail, the attack-surface snapshot, and the signed rule packs.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/schema.h"

namespace hx::flagship {

struct ResponsePlaybook {
  std::string id;
  std::string name;
  std::string description;
  bool enabled = false;                      // a disabled playbook can be previewed, never executed
  std::uint8_t trigger_score = 0;            // informational: nothing compares a score with it
  std::string severity_threshold;            // informational
  std::vector<std::string> actions;          // carried out in this order
  std::optional<std::string> last_executed;  // never recorded
  // An action of it changes records of the emulated Windows host (a rule of its firewall, a value
  // of its registry) rather than this computer.
  bool emulated = false;
};
HX_RECORD(ResponsePlaybook, id, name, description, enabled, trigger_score, severity_threshold,
          actions, last_executed, emulated);

// One tool run of an action: whether it exited 0, and what it printed.
struct CommandOutcome {
  bool success = false;
  std::string output;
};

struct PlaybookAuditEntry {
  std::string id;
  std::string timestamp;  // RFC 3339, "+00:00"
  std::string playbook_id;
  std::string target;  // as the caller gave it, untrimmed
  std::string action;
  bool success = false;
  std::string detail;
};
HX_RECORD(PlaybookAuditEntry, id, timestamp, playbook_id, target, action, success, detail);

struct ActionResult {
  std::string action;
  bool success = false;
  std::string message;
};
HX_RECORD(ActionResult, action, success, message);

struct PlaybookExecution {
  std::string execution_id;
  std::string playbook_id;
  std::string target;
  std::string started_at;   // RFC 3339, "+00:00"
  std::string finished_at;  // RFC 3339, "+00:00"
  bool success = false;     // every action succeeded
  std::vector<ActionResult> action_results;
};
HX_RECORD(PlaybookExecution, execution_id, playbook_id, target, started_at, finished_at, success,
          action_results);

struct ActionPreview {
  std::string action;
  bool feasible = false;
  std::string detail;
};
HX_RECORD(ActionPreview, action, feasible, detail);

struct DryRunResult {
  std::string playbook_id;
  std::string target;
  std::vector<ActionPreview> actions_preview;
  std::string estimated_impact;
  std::string recommendation;
};
HX_RECORD(DryRunResult, playbook_id, target, actions_preview, estimated_impact, recommendation);

struct ExposureItem {
  std::string id;        // "exp-port-<port>"
  std::string category;  // "open_port"
  std::string asset;     // "0.0.0.0:<port> (<service>)", whatever address it listens on
  std::string severity;  // "critical", "high" or "medium"
  std::string status;    // "open"
  std::string recommended_action;
};
HX_RECORD(ExposureItem, id, category, asset, severity, status, recommended_action);

struct AttackSurfaceSnapshot {
  std::uint8_t overall_exposure_score = 10;  // 10 to 100
  std::uint32_t open_exposures = 0;
  std::uint32_t critical_exposures = 0;
  std::string last_updated;  // RFC 3339, "+00:00"
  std::vector<ExposureItem> items;
};
HX_RECORD(AttackSurfaceSnapshot, overall_exposure_score, open_exposures, critical_exposures,
          last_updated, items);

struct RulePack {
  std::string id;
  std::string name;
  std::string version;
  std::string publisher;
  std::string signature_status;              // "verified" or "not verified"
  std::optional<std::string> last_verified;  // the last successful check, RFC 3339 "+00:00"
  bool installed = false;                    // the pack file is there
};
HX_RECORD(RulePack, id, name, version, publisher, signature_status, last_verified, installed);

struct RulePackStatus {
  bool enforcement_enabled = false;      // a publisher key is configured
  std::optional<std::string> last_sync;  // the newest pack file's time, RFC 3339 "+00:00"
  std::vector<RulePack> packs;
};
HX_RECORD(RulePackStatus, enforcement_enabled, last_sync, packs);

struct RulePackVerification {
  std::string pack_id;  // as the caller gave it
  bool verified = false;
  std::string signer;
  std::string details;
};
HX_RECORD(RulePackVerification, pack_id, verified, signer, details);

}  // namespace hx::flagship
