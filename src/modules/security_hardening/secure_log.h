#pragma once
// The secure log: an append-only audit trail whose entries are chained by SHA-256, so that a
// changed, reordered or cut entry is found by recomputing the chain.
//
// An entry's bytes are its compact JSON reply form without the `hash` member. Its `hash` is the
// lower-case hex SHA-256 of the previous hash (64 hex characters) followed by those bytes; the
// first entry's previous hash, and the head of an empty trail, is the hash of no bytes. The
// store's `log_integrity_hash` is the head: the last entry's hash.
//
// The trail keeps its newest 10,000 entries. When older ones are dropped, the hash of the last
// one dropped becomes the start the oldest kept entry is checked against, so the kept trail
// still verifies and a cut, changed or reordered kept entry is still found.

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/security_hardening/security_hardening_records.h"

namespace hx::security_hardening {

// The bytes an entry's hash covers.
std::string entry_bytes(const AuditTrailEntry& entry);
// The hash of `entry` following `previous_hash`.
std::string chain_hash(std::string_view previous_hash, const AuditTrailEntry& entry);
// The hash that precedes the first entry.
const std::string& empty_chain_head();

struct ChainCheck {
  bool intact = false;
  std::string recomputed_head;
};
// Recomputes the chain of `trail` as it stands from `start`: intact when every entry's hash and
// `head` match.
ChainCheck check_chain(const std::deque<AuditTrailEntry>& trail, std::string_view start,
                       std::string_view head);

// Appends an entry with its message and metadata masked and its hash chained, dropping the
// oldest beyond the trail's capacity; answers nothing.
void log_security_event(LogLevel level, std::string category, std::string_view message,
                        std::string source, std::optional<std::string> user_id,
                        std::optional<std::string> session_id,
                        const std::map<std::string, std::string>& metadata);

// Checks the stored trail against the stored head; a failure records a Critical LogTampering
// event with both heads.
bool verify_log_integrity();

SecureLoggingStatus get_secure_logging_status();

}  // namespace hx::security_hardening
