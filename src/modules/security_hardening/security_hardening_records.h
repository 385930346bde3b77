/*
 * Defines the plain data that the hardening functions keep and answer with. Each struct is
 * followed by an HX_RECORD line that names its members again, and each enumeration value is paired
 * with its text, so an addition has to be made in both places. The status structs gather the
 * smaller records in lists and maps. Nothing here limits how long those lists grow; the code that
 * appends to them does that.
 */
#pragma once
// The security-hardening records and enumerations, in the field order of their JSON forms.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ipc/json.h"
#include "ipc/schema.h"
#include "platform/clock.h"

namespace hx::security_hardening {

using platform::SystemTime;

// verify_log_integrity records LogTampering, and the refusal that starts a cooldown records
// RateLimitExceeded.
HX_ENUM(HardeningEventType, (MemoryViolation, "MemoryViolation"), (LogTampering, "LogTampering"),
        (RateLimitExceeded, "RateLimitExceeded"), (SuspiciousActivity, "SuspiciousActivity"),
        (SecurityConfigChange, "SecurityConfigChange"), (HardeningViolation, "HardeningViolation"));
// Least to most severe.
HX_ENUM(HardeningSeverity, (Info, "Info"), (Low, "Low"), (Medium, "Medium"), (High, "High"),
        (Critical, "Critical"));
// The text of the level is part of the bytes that an audit entry's hash covers, not just a label
// for display.
HX_ENUM(LogLevel, (Debug, "Debug"), (Info, "Info"), (Warning, "Warning"), (Error, "Error"),
        (Critical, "Critical"));
HX_ENUM(MemoryViolationType, (BufferOverflow, "BufferOverflow"), (UseAfterFree, "UseAfterFree"),
        (DoubleFree, "DoubleFree"), (InvalidAccess, "InvalidAccess"),
        (HeapCorruption, "HeapCorruption"), (StackCorruption, "StackCorruption"));

// With these defaults a key sending 1,000 requests a minute uses up the hour's 10,000 in ten
// minutes, so for steady traffic above about 166 a minute the hourly limit is the one that binds.
struct RateLimitConfig {
  std::uint32_t requests_per_minute = 1000;
  std::uint32_t requests_per_hour = 10000;
  std::uint32_t burst_limit = 100;  // reported only
  // 300 seconds keeps a key that went over its limits blocked for five minutes.
  std::uint32_t cooldown_seconds = 300;
};
HX_RECORD(RateLimitConfig, requests_per_minute, requests_per_hour, burst_limit, cooldown_seconds);

struct RateLimitUsage {
  std::string key;
  std::uint32_t minute_count = 0;
  std::uint32_t hour_count = 0;
  SystemTime last_request;
  // Optional because a key that was never refused has no cooldown to end.
  std::optional<SystemTime> blocked_until;
};
HX_RECORD(RateLimitUsage, key, minute_count, hour_count, last_request, blocked_until);

struct BlockedRequest {
  std::string id;
  SystemTime timestamp;
  std::string client_ip;  // the rate-limit key
  std::string user_agent;
  std::string endpoint;
  std::string reason;
  // A point in time, not a number of seconds to wait. When the limiter is full it is the end of
  // the earliest cooldown among the tracked keys.
  SystemTime retry_after;
};
HX_RECORD(BlockedRequest, id, timestamp, client_ip, user_agent, endpoint, reason, retry_after);

// append_entry_bytes writes these members by hand and log_security_event fills them by position. A
// new member must be added to both, in the same place, or the hash will not cover it and the
// initializer will not line up.
struct AuditTrailEntry {
  std::string id;
  SystemTime timestamp;
  // The braces give a default-made entry a definite value instead of an indeterminate one.
  LogLevel level{};
  std::string category;
  std::string message;
  std::string source;
  // Absent and empty differ in the hashed bytes: no user is written as null, an empty name as a
  // pair of quotes.
  std::optional<std::string> user_id;
  std::optional<std::string> session_id;
  std::map<std::string, std::string> metadata;  // written in byte order of the keys
  std::string hash;                             // the chain link, see secure_log.h
};
HX_RECORD(AuditTrailEntry, id, timestamp, level, category, message, source, user_id, session_id,
          metadata, hash);

struct RegionProtection {
  bool read = false;
  bool write = false;
  bool execute = false;
  bool guard = false;
};
HX_RECORD(RegionProtection, read, write, execute, guard);

struct ProtectedRegion {
  std::string id;
  std::uint64_t start_address = 0;
  std::uint64_t size = 0;
  RegionProtection protection;
  std::string description;
  SystemTime last_access;
};
HX_RECORD(ProtectedRegion, id, start_address, size, protection, description, last_access);

// The report_memory_violation command supplies the type, process, thread, address and description.
// The id, timestamp and region_id are not among its arguments, so they do not come from the
// caller.
struct MemoryViolationRecord {
  std::string id;
  SystemTime timestamp;
  std::string region_id;
  MemoryViolationType violation_type{};
  std::uint32_t process_id = 0;
  std::uint32_t thread_id = 0;
  std::uint64_t address = 0;
  std::string description;
};
HX_RECORD(MemoryViolationRecord, id, timestamp, region_id, violation_type, process_id, thread_id,
          address, description);

struct HardeningMetrics {
  std::uint32_t memory_violations_today = 0;  // since the store was created
  std::uint32_t log_integrity_checks = 0;
  std::uint32_t rate_limit_blocks = 0;  // since the store was created
  double average_response_time = 0.0;
  std::uint64_t memory_usage_mb = 0;
  SystemTime last_updated;  // the store's creation
};
HX_RECORD(HardeningMetrics, memory_violations_today, log_integrity_checks, rate_limit_blocks,
          average_response_time, memory_usage_mb, last_updated);

struct HardeningEvent {
  std::string id;
  SystemTime timestamp;
  HardeningEventType event_type{};
  HardeningSeverity severity{};
  std::string description;
  std::string source;
  // The members depend on the event: LogTampering carries expected_hash and then current_hash.
  ipc::Json details;  // an object, members in the order they were added
};
HX_RECORD(HardeningEvent, id, timestamp, event_type, severity, description, source, details);

struct RateLimitingStatus {
  bool enabled = true;
  RateLimitConfig global_limits;
  std::map<std::string, RateLimitConfig> endpoint_limits;
  std::map<std::string, RateLimitConfig> user_limits;
  std::map<std::string, RateLimitUsage> current_usage;
  // A deque, so dropping the oldest from the front does not shift the rest.
  std::deque<BlockedRequest> blocked_requests;  // oldest first
};
HX_RECORD(RateLimitingStatus, enabled, global_limits, endpoint_limits, user_limits, current_usage,
          blocked_requests);

// This is the log's working state as well as its reply: the store holds one, log_security_event
// appends to it in place, and get_secure_logging_status answers with a copy.
struct SecureLoggingStatus {
  bool enabled = true;
  bool log_encryption = true;
  bool tamper_detection = true;
  bool remote_logging = false;
  std::uint32_t log_retention_days = 90;
  // Read once for each new entry. Switching it leaves entries already in the trail as they were,
  // which their hashes depend on.
  bool sensitive_data_masking = true;
  std::deque<AuditTrailEntry> audit_trail;  // oldest first
  // Each append hashes onto this value and then replaces it. While the trail is empty, a check
  // passes only if it equals the stored chain start.
  std::string log_integrity_hash;
};
HX_RECORD(SecureLoggingStatus, enabled, log_encryption, tamper_detection, remote_logging,
          log_retention_days, sensitive_data_masking, audit_trail, log_integrity_hash);

struct MemoryProtectionStatus {
  bool enabled = true;
  bool canary_enabled = true;
  bool aslr_enabled = true;
  bool dep_enabled = true;
  bool heap_protection = true;
  bool stack_protection = true;
  bool memory_encryption = false;
  std::vector<ProtectedRegion> monitored_regions;  // nothing adds to it
  std::deque<MemoryViolationRecord> violations;    // oldest first
};
HX_RECORD(MemoryProtectionStatus, enabled, canary_enabled, aslr_enabled, dep_enabled,
          heap_protection, stack_protection, memory_encryption, monitored_regions, violations);

// `action` packs a kind and its target into one text, so whoever carries it out must look at the
// part before the colon to know how to read the rest.
struct HardeningStep {
  std::string id;
  std::string title;
  std::string description;
  std::string category;
  bool completed = false;
  std::string impact;
  std::string action;     // "toggle_module:<switch>" or "navigate:<route>"
  bool emulated = false;  // what the step acts on is the emulated Windows host
};
HX_RECORD(HardeningStep, id, title, description, category, completed, impact, action, emulated);

}  // namespace hx::security_hardening
