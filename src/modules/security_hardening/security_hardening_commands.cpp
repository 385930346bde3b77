/*
 * Publishes the hardening functions on the IPC registry under their command names. Functions whose
 * parameters need no size bound are registered directly; those that take text go through a wrapper
 * whose Bounded parameter types carry the limits. log_event also checks the metadata's total size,
 * which a bound on the number of items does not cover.
 */
#include "modules/security_hardening/security_hardening_commands.h"

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>

#include "ipc/args.h"
#include "ipc/bounded.h"
#include "ipc/registry.h"
#include "modules/security_hardening/hardening_dashboard.h"
#include "modules/security_hardening/hardening_steps.h"
#include "modules/security_hardening/hardening_store.h"
#include "modules/security_hardening/memory_protection.h"
#include "modules/security_hardening/rate_limiter.h"
#include "modules/security_hardening/secure_log.h"

namespace hx::security_hardening {
namespace {

// Upper sizes of what a caller hands the hardening commands to keep, so that one call cannot
// fill memory: names and short texts, then messages and descriptions.
constexpr std::size_t kMaxText = 4096;
// Serves twice: as the bound of one long text and as the bound of all metadata keys and values
// together.
constexpr std::size_t kMaxLongText = 65'536;
// Limits pairs, not bytes: 256 keys of 4,096 bytes would already be 1,048,576 bytes, which is why
// metadata_fault adds up the sizes.
constexpr std::size_t kMaxMetadataItems = 256;

using Text = ipc::Bounded<std::string, kMaxText>;
using LongText = ipc::Bounded<std::string, kMaxLongText>;
using Metadata = ipc::Bounded<ipc::TextMap, kMaxMetadataItems>;

// A metadata key is a name; keys and values together are a detail.
std::optional<std::string> metadata_fault(const ipc::TextMap& metadata) {
  // Sixteen pairs with 4,096-byte keys and empty values add up to 65,536 and still pass; one byte
  // more is refused.
  std::size_t bytes = 0;
  for (const auto& [key, value] : metadata) {
    // Returns before the total is looked at, so metadata that breaks both limits is reported with
    // the key limit.
    if (key.size() > kMaxText) return ipc::longer_than_bytes(kMaxText);
    bytes += key.size() + value.size();
  }
  if (bytes > kMaxLongText) return ipc::longer_than_bytes(kMaxLongText);
  return std::nullopt;
}

// The error text is the answer for unusable arguments; once the metadata passes, the command
// succeeds with no value.
std::expected<void, std::string> log_event(LogLevel level, Text category, LongText message,
                                           Text source, std::optional<Text> user_id,
                                           std::optional<Text> session_id, Metadata metadata) {
  if (auto fault = metadata_fault(metadata)) {
    // Leaves before the log is touched, so a refused call adds no entry.
    return std::unexpected(ipc::invalid_args("metadata", "log_security_event", *fault));
  }
  // `message` and `metadata` are not moved because log_security_event only reads them and stores
  // its own, possibly masked, copies.
  log_security_event(level, std::move(category), message, std::move(source), std::move(user_id),
                     std::move(session_id), metadata);
  return {};
}

}  // namespace

// The argument names of a command stand in the order of its handler's parameters, so a change to
// one list needs the same change in the other.
void register_security_hardening_commands(ipc::Registry& registry) {
  using ipc::Mode;
  using std::optional;
  registry.add("get_security_events", Mode::Sync, {"limit"}, &get_security_events);
  registry.add("check_rate_limit", Mode::Sync, {"key", "endpoint", "userId"},
               [](Text key, Text endpoint, optional<Text> user_id) {
                 // check_rate_limit itself takes strings of any length; the lambda is there to put
                 // the Text bound on what may become a tracked key or a listed request.
                 return check_rate_limit(key, endpoint, user_id);
               });
  registry.add("get_rate_limiting_status", Mode::Sync, {}, &get_rate_limiting_status);
  registry.add("log_security_event", Mode::Sync,
               {"level", "category", "message", "source", "userId", "sessionId", "metadata"},
               &log_event);
  registry.add("verify_log_integrity", Mode::Sync, {}, &verify_log_integrity);
  registry.add("get_secure_logging_status", Mode::Sync, {}, &get_secure_logging_status);
  registry.add("report_memory_violation", Mode::Sync,
               {"violationType", "processId", "threadId", "address", "description"},
               [](MemoryViolationType type, std::uint32_t process_id, std::uint32_t thread_id,
                  std::uint64_t address, LongText description) {
                 // Wrapped for the same reason: the description is kept, so it comes in as a
                 // LongText.
                 report_memory_violation(type, process_id, thread_id, address,
                                         std::move(description));
               });
  registry.add("get_memory_protection_status", Mode::Sync, {}, &get_memory_protection_status);
  registry.add("get_hardening_metrics", Mode::Sync, {}, &get_hardening_metrics);
  registry.add("get_security_hardening_dashboard", Mode::Sync, {},
               &get_security_hardening_dashboard);
  registry.add("get_hardening_steps", Mode::Sync, {}, &get_hardening_steps);
}

}  // namespace hx::security_hardening
