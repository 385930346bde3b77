#pragma once
// The Windows Firewall as the commands answer it: its status, its rules, and the rule-export
// file with the reply to importing one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/bounded.h"
#include "ipc/schema.h"

namespace hx::network {

// The texts of a rule that a page or a rule file gives and netsh then keeps: names and words up
// to 4,096 bytes, the description up to 65,536.
using RuleText = ipc::Bounded<std::string, 4096>;
using RuleDescription = ipc::Bounded<std::string, 65536>;

// A connection the firewall stopped. Nothing reads the firewall's log, so none is ever filled.
struct BlockedConnection {
  std::string ip;
  std::uint16_t port = 0;
  std::string protocol;
  std::string direction;
  std::string reason;
  std::string timestamp;
};
HX_RECORD(BlockedConnection, ip, port, protocol, direction, reason, timestamp);

struct FirewallStatus {
  bool enabled = false;  // at least one profile is on
  std::string profile;   // of the current network: "Domain", "Private", "Public", "Unknown"
  std::uint64_t inbound_blocked = 0;              // always 0
  std::uint64_t outbound_blocked = 0;             // always 0
  std::uint32_t active_rules = 0;                 // every rule, enabled or not
  std::optional<BlockedConnection> last_blocked;  // always none
  bool domain_enabled = false;
  bool private_enabled = false;
  bool public_enabled = false;
  // netsh was answered by the emulated Windows host: its rules are records there, and nothing on
  // this computer is filtered by them.
  bool emulated = false;
};
HX_RECORD(FirewallStatus, enabled, profile, inbound_blocked, outbound_blocked, active_rules,
          last_blocked, domain_enabled, private_enabled, public_enabled, emulated);

// One Windows Firewall rule as the pages and the export file see it.
struct FirewallRule {
  RuleText id;  // new at every listing and every addition
  RuleText name;
  bool enabled = true;
  RuleText direction;  // "inbound" or "outbound" when listed
  RuleText action;     // "allow" or "block" when listed
  RuleText protocol;   // netsh's protocol text, lower case when listed; "any" for every one
  std::optional<RuleText> local_port;  // none: any
  std::optional<RuleText> remote_port;
  std::optional<RuleText> remote_address;
  std::optional<RuleText> application;
  RuleDescription description;
  RuleText created_at;  // RFC 3339, "+00:00"
};
HX_RECORD(FirewallRule, id, name, enabled, direction, action, protocol, local_port, remote_port,
          remote_address, application, description, created_at);

// The rule-export file, and the reply to exporting one.
struct FirewallExport {
  std::string version;      // "1.0" when written; not examined when read
  std::string exported_at;  // RFC 3339, "+00:00"
  std::vector<FirewallRule> rules;
  std::string checksum;  // rules_checksum of the rules
};
HX_RECORD(FirewallExport, version, exported_at, rules, checksum);

struct ImportResult {
  bool success = true;
  std::uint64_t imported = 0;  // rules whose addition succeeded
  std::uint64_t skipped = 0;   // rules whose addition failed
  std::uint64_t total = 0;     // rules in the file
  std::string message;
};
HX_RECORD(ImportResult, success, imported, skipped, total, message);

}  // namespace hx::network
