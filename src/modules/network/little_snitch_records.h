#pragma once
// The Little Snitch companion's records: its status, the recommended rules, the rule-group
// export and the trust table of the remote addresses seen.

#include <cstdint>
#include <optional>
#include <string>

#include "ipc/schema.h"

namespace hx::network {

struct LittleSnitchStatus {
  bool supported = false;
  bool installed = false;
  std::optional<std::string> app_path;
  std::string docs_url;
  std::string status_message;
};
HX_RECORD(LittleSnitchStatus, supported, installed, app_path, docs_url, status_message);

struct LittleSnitchRule {
  std::string id;         // "lsr-001", ..., "lsr-1000"
  std::string action;     // "allow" or "deny"
  std::string direction;  // "outgoing"
  std::string process;    // "any" or a process name
  std::string remote_host;
  std::string ports;     // "443", "any", "11434,1234,8080" or one port
  std::string protocol;  // "tcp", "any" or a connection's, in lower case
  std::string notes;
  std::string category;
  std::string priority;  // "critical", "recommended" or "optional"
};
HX_RECORD(LittleSnitchRule, id, action, direction, process, remote_host, ports, protocol, notes,
          category, priority);

struct LittleSnitchProfile {
  std::string name;
  std::string description;
  std::string created_at;
  std::string rules_json;  // the rule-group document
  std::uint64_t rule_count = 0;
};
HX_RECORD(LittleSnitchProfile, name, description, created_at, rules_json, rule_count);

struct DomainTrustEntry {
  std::string domain;  // a remote address as the connection list reports it
  std::string trust_level;
  std::string category;
  std::string first_seen;  // the time of the answer, the same in every entry
  std::uint32_t connection_count = 0;
  std::string notes;
};
HX_RECORD(DomainTrustEntry, domain, trust_level, category, first_seen, connection_count, notes);

}  // namespace hx::network
