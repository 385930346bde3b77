#include "modules/security_hardening/secure_log.h"

#include <utility>

#include "core/text/sha256.h"
#include "core/text/uuid.h"
#include "ipc/encode.h"
#include "modules/security_hardening/hardening_store.h"
#include "modules/security_hardening/log_masking.h"

namespace hx::security_hardening {

std::string entry_bytes(const AuditTrailEntry& entry) {
  auto json = ipc::encode(entry);
  json.erase("hash");
  return ipc::to_compact(json);
}

namespace {

// One hasher serves a whole chain: a new one per link costs more than hashing the link.
std::string next_link(core::Sha256& hasher, std::string_view previous_hash,
                      const AuditTrailEntry& entry) {
  hasher.update(previous_hash);
  hasher.update(entry_bytes(entry));
  return hasher.finish_hex();
}

}  // namespace

std::string chain_hash(std::string_view previous_hash, const AuditTrailEntry& entry) {
  core::Sha256 hasher;
  return next_link(hasher, previous_hash, entry);
}

const std::string& empty_chain_head() {
  static const auto* head = new std::string(core::sha256_hex(""));
  return *head;
}

ChainCheck check_chain(const std::vector<AuditTrailEntry>& trail, std::string_view start,
                       std::string_view head) {
  ChainCheck check{true, std::string(start)};
  core::Sha256 hasher;
  for (const auto& entry : trail) {
    check.recomputed_head = next_link(hasher, check.recomputed_head, entry);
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
    entry.hash = chain_hash(log.log_integrity_hash, entry);
    log.log_integrity_hash = entry.hash;
    log.audit_trail.push_back(std::move(entry));
    if (log.audit_trail.size() > kListCapacity) {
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
  details["expected_hash"] = outcome.stored_head;
  details["current_hash"] = outcome.check.recomputed_head;
  record_security_event(HardeningEventType::LogTampering, HardeningSeverity::Critical,
                        "Log integrity verification failed", "secure_logging", std::move(details));
  return false;
}

SecureLoggingStatus get_secure_logging_status() {
  return hardening_store().read([](const HardeningContents& contents) { return contents.logging; });
}

}  // namespace hx::security_hardening
