/*
 * Connects the command names of the hardening module to the functions that do the work. Each entry
 * gives a name, a mode, the argument names and a handler; registering only stores these, and a
 * handler runs when its command is called. Functions whose signature suits are passed directly,
 * the others are wrapped in a lambda.
 */
#include "modules/hardening/hardening_commands.h"

#include "ipc/registry.h"
#include "modules/hardening/hardening_dashboard.h"
#include "modules/hardening/hardening_steps.h"
#include "modules/hardening/hardening_store.h"
#include "modules/hardening/memory_protection.h"
#include "modules/hardening/rate_limiter.h"
#include "modules/hardening/secure_log.h"

namespace hx::hardening {

// The argument names stand in the order of the handler's parameters, so a change to one list needs
// the same change in the other. Callers depend on the spelling, such as userId for user_id.
void register_hardening_commands(ipc::Registry& registry) {
  using ipc::Mode;
  using std::optional;
  using std::string;
  registry.add("get_security_events", Mode::Sync, {"limit"}, &get_security_events);
  // The lambda owns its strings for the length of the call; user_id is optional, so a caller may
  // leave it out.
  registry.add("check_rate_limit", Mode::Sync, {"key", "endpoint", "userId"},
               [](string key, string endpoint, optional<string> user_id) {
                 return check_rate_limit(key, endpoint, user_id);
               });
  registry.add("get_rate_limiting_status", Mode::Sync, {}, &get_rate_limiting_status);
  registry.add("log_security_event", Mode::Sync,
               {"level", "category", "message", "source", "userId", "sessionId", "metadata"},
               [](LogLevel level, string category, string message, string source,
                  optional<string> user_id, optional<string> session_id, ipc::TextMap metadata) {
                 // The lambda's own copies are moved on where they are not needed again; message
                 // and metadata are passed as they are.
                 log_security_event(level, std::move(category), message, std::move(source),
                                    std::move(user_id), std::move(session_id), metadata);
               });
  registry.add("verify_log_integrity", Mode::Sync, {}, &verify_log_integrity);
  registry.add("get_secure_logging_status", Mode::Sync, {}, &get_secure_logging_status);
  registry.add("report_memory_violation", Mode::Sync,
               {"violationType", "processId", "threadId", "address", "description"},
               &report_memory_violation);
  registry.add("get_memory_protection_status", Mode::Sync, {}, &get_memory_protection_status);
  registry.add("get_hardening_metrics", Mode::Sync, {}, &get_hardening_metrics);
  registry.add("get_security_hardening_dashboard", Mode::Sync, {},
               &get_security_hardening_dashboard);
  registry.add("get_hardening_steps", Mode::Sync, {}, &get_hardening_steps);
}

}  // namespace hx::hardening
