/*
 * Builds audit-trail entries, links each to the one before it by SHA-256, and later recomputes the
 * links to find a mismatch. Appending and checking both go through next_link, so they hash the
 * same bytes. log_security_event updates the trail, its head and the chain start within one store
 * call, and verify_log_integrity reads those three within one read. A failed check is recorded
 * only after that read has returned.
 */
#include "modules/security_hardening/secure_log.h"

#include <utility>

#include "core/text/uuid.h"
#include "ipc/json_string.h"
#include "ipc/schema.h"
#include "modules/security_hardening/hardening_store.h"
#include "modules/security_hardening/log_masking.h"
#include "platform/sha256.h"
#include "platform/time_text.h"

namespace hx::security_hardening {

namespace {

// `key` is copied as it stands and must bring its own punctuation, such as `,"source":`; only
// `text` is escaped.
void append_member(std::string& out, std::string_view key, std::string_view text) {
  out += key;
  ipc::append_json_string(out, text);
}

void append_optional_member(std::string& out, std::string_view key,
                            const std::optional<std::string>& text) {
  if (text) return append_member(out, key, *text);
  out += key;
  out += "null";
}

// The entry's compact JSON written straight from its fields, as the value tree would write it:
// a check of the whole trail then costs about as much as hashing it.
void append_entry_bytes(std::string& out, const AuditTrailEntry& entry) {
  append_member(out, "{\"id\":", entry.id);
  append_member(out, ",\"timestamp\":", platform::to_rfc3339_z(entry.timestamp));
  // A level without a name is written as null, so the entry still has well-formed bytes to hash.
  if (const auto level = ipc::variant_name(entry.level))
    append_member(out, ",\"level\":", *level);
  else
    out += ",\"level\":null";
  append_member(out, ",\"category\":", entry.category);
  append_member(out, ",\"message\":", entry.message);
  append_member(out, ",\"source\":", entry.source);
  append_optional_member(out, ",\"user_id\":", entry.user_id);
  append_optional_member(out, ",\"session_id\":", entry.session_id);
  out += ",\"metadata\":{";
  for (const auto& [key, value] : entry.metadata) {
    // The last byte is the opening brace only before the first pair. After a pair it is the
    // closing quote of a JSON string, so a value that itself ends in a brace cannot suppress the
    // comma.
    if (out.back() != '{') out += ',';
    ipc::append_json_string(out, key);
    out += ':';
    ipc::append_json_string(out, value);
  }
  out += "}}";
}

// One hasher and one buffer serve a whole chain: a new one per link costs more than hashing it.
std::string next_link(platform::Sha256& hasher, std::string& buffer, std::string_view previous_hash,
                      const AuditTrailEntry& entry) {
  // Replaces the bytes of the link before while letting the string reuse its storage.
  buffer.assign(previous_hash);
  append_entry_bytes(buffer, entry);
  hasher.update(buffer);
  // The same hasher takes the next link, so this relies on finish_hex leaving it ready for a new
  // message.
  return hasher.finish_hex();
}

}  // namespace

std::string entry_bytes(const AuditTrailEntry& entry) {
  std::string bytes;
  append_entry_bytes(bytes, entry);
  return bytes;
}

std::string chain_hash(std::string_view previous_hash, const AuditTrailEntry& entry) {
  platform::Sha256 hasher;
  std::string buffer;
  return next_link(hasher, buffer, previous_hash, entry);
}

const std::string& empty_chain_head() {
  // Allocated once and never destroyed, so the reference stays valid even while other statics are
  // torn down at exit.
  static const auto* head = new std::string(platform::sha256_hex(""));
  return *head;
}

ChainCheck check_chain(const std::deque<AuditTrailEntry>& trail, std::string_view start,
                       std::string_view head) {
  // Beginning with `start` means that an empty trail is intact exactly when `start` equals `head`.
  ChainCheck check{true, std::string(start)};
  platform::Sha256 hasher;
  std::string buffer;
  for (const auto& entry : trail) {
    // Each link builds on the recomputed hash, not the stored one, so a changed entry also upsets
    // the links after it. The loop runs on after a mismatch because the caller reports the head of
    // the whole trail.
    check.recomputed_head = next_link(hasher, buffer, check.recomputed_head, entry);
    check.intact = check.intact && check.recomputed_head == entry.hash;
  }
  check.intact = check.intact && check.recomputed_head == head;
  return check;
}

void log_security_event(LogLevel level, std::string category, std::string_view message,
                        std::string source, std::optional<std::string> user_id,
                        std::optional<std::string> session_id,
                        const std::map<std::string, std::string>& metadata) {
  hardening_store().with([&](HardeningContents& contents) {
    auto& log = contents.logging;
    bool mask = log.sensitive_data_masking;
    AuditTrailEntry entry{core::new_uuid_string(),
                          platform::clock().now(),
                          level,
                          std::move(category),
                          mask ? mask_message(message) : std::string(message),
                          std::move(source),
                          std::move(user_id),
                          std::move(session_id),
                          mask ? mask_metadata(metadata) : metadata,
                          {}};
    // Hashed only now, with masking done and the other fields final: a check sees just the stored
    // text, so a hash over the unmasked message would never match.
    entry.hash = chain_hash(log.log_integrity_hash, entry);
    log.log_integrity_hash = entry.hash;
    log.audit_trail.push_back(std::move(entry));
    if (log.audit_trail.size() > kListCapacity) {
      // Must be read before keep_newest drops the entry. With 10,001 entries the index is 10,001 -
      // 10,000 - 1 = 0, the one entry about to go.
      contents.log_chain_start = log.audit_trail[log.audit_trail.size() - kListCapacity - 1].hash;
      keep_newest(log.audit_trail, kListCapacity);
    }
  });
}

bool verify_log_integrity() {
  struct Outcome {
    ChainCheck check;
    std::string stored_head;
  };
  auto outcome = hardening_store().read([](const HardeningContents& contents) {
    const auto& log = contents.logging;
    return Outcome{check_chain(log.audit_trail, contents.log_chain_start, log.log_integrity_hash),
                   log.log_integrity_hash};
  });
  if (outcome.check.intact) return true;
  ipc::Json details = ipc::Json::object();
  // The two heads can be equal in a failed check: if only the stored hash of a middle entry was
  // changed, its own comparison fails but the recomputed head still matches.
  details["expected_hash"] = outcome.stored_head;
  details["current_hash"] = outcome.check.recomputed_head;
  record_security_event(HardeningEventType::LogTampering, HardeningSeverity::Critical,
                        "Log integrity verification failed", "secure_logging", std::move(details));
  return false;
}

SecureLoggingStatus get_secure_logging_status() {
  // The lambda returns by value, so the caller gets its own copy of the status, trail included.
  return hardening_store().read([](const HardeningContents& contents) { return contents.logging; });
}

}  // namespace hx::security_hardening
