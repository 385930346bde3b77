/*
 * Registers the module's commands, pairing each name and its argument names with a callable whose
 * parameters stand in the same order. The console's commands are Sync and work on the in-memory
 * store; those of the server client are Async and hand their work to the blocking pool. Where a
 * command takes text, a lambda declares the bounded types and passes the contents on as plain
 * strings.
 */
#include "modules/management/management_commands.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "ipc/registry.h"
#include "modules/management/console_store.h"
#include "modules/management/endpoint_identity.h"
#include "modules/management/msp_enrolment.h"
#include "modules/management/msp_heartbeat.h"
#include "modules/management/msp_protocol.h"

namespace hx::management {
namespace {

// The console's commands: every text an outsider hands it is bounded by its reader.
void register_console_commands(ipc::Registry& registry) {
  using ipc::Mode;
  using Text = ConsoleText;
  using Long = ConsoleLongText;
  registry.add("get_users", Mode::Sync, {}, &get_users);
  // The lambda is there for its parameter types: create_user itself takes plain strings, so
  // binding it directly would drop the bound on both texts.
  registry.add("create_user", Mode::Sync, {"username", "email", "role"},
               [](Text username, Text email, Role role) {
                 return create_user(std::move(username), std::move(email), role);
               });
  // Needs no lambda, as its one argument is an optional number and not a text.
  registry.add("get_audit_logs", Mode::Sync, {"limit"}, &get_audit_logs);
  registry.add("log_audit_event", Mode::Sync, {"userId", "action", "resource", "details"},
               [](Text user, Text action, Text resource, ConsoleDetails details) {
                 // Moving is fine throughout, since the lambda owns its parameters; the cast
                 // reaches the ipc::Json inside the bounded wrapper, so the value is moved out as
                 // it is.
                 log_audit_event(std::move(user), std::move(action), std::move(resource),
                                 std::move(static_cast<ipc::Json&>(details)));
               });
  registry.add("get_managed_instances", Mode::Sync, {}, &get_managed_instances);
  registry.add("register_instance", Mode::Sync, {"name", "endpoint", "config"},
               [](Text name, Text endpoint, InstanceConfig config) {
                 return register_instance(std::move(name), std::move(endpoint), config);
               });
  registry.add("update_instance_status", Mode::Sync, {"instanceId", "status"},
               [](Text id, InstanceStatus status) { return update_instance_status(id, status); });
  registry.add("get_security_policies", Mode::Sync, {}, &get_security_policies);
  // The description is read as the long text type, while the name keeps the ordinary one.
  registry.add("create_security_policy", Mode::Sync, {"name", "description", "rules"},
               [](Text name, Long description, PolicyRules rules) {
                 return create_security_policy(std::move(name), std::move(description),
                                               std::move(rules));
               });
  registry.add("get_management_alerts", Mode::Sync, {}, &get_management_alerts);
  registry.add("create_management_alert", Mode::Sync, {"level", "title", "message", "instanceId"},
               [](AlertLevel level, Text title, Long message, std::optional<Text> instance) {
                 // An absent instanceId arrives at the store as nullopt; a given one is moved out
                 // of its wrapper into the plain string the store expects.
                 return create_management_alert(
                     level, std::move(title), std::move(message),
                     instance ? std::optional<std::string>(std::move(*instance)) : std::nullopt);
               });
  registry.add("resolve_management_alert", Mode::Sync, {"alertId"},
               [](Text id) { return resolve_management_alert(id); });
  registry.add("get_management_dashboard_data", Mode::Sync, {}, &get_management_dashboard_data);
}

}  // namespace

void register_management_commands(ipc::Registry& registry) {
  using ipc::Mode;
  using ipc::on_blocking_pool;
  using Text = ConsoleText;
  // The commands that ask the server, run a tool or reach the credential store wait on the
  // blocking pool.
  registry.add("configure_msp_server", Mode::Async, {"serverUrl", "apiKey", "heartbeatInterval"},
               [](Text url, Text key, std::optional<std::uint64_t> interval) {
                 // Captured by copy, because the pool may run this after the outer lambda has
                 // returned and its parameters are gone. An absent interval stays empty here and
                 // becomes 60 in configure_msp_server.
                 return on_blocking_pool([=] { return configure_msp_server(url, key, interval); });
               });
  registry.add("get_msp_status", Mode::Async, {}, [] { return on_blocking_pool(&msp_status); });
  // Disconnecting takes the enrolment lock, so it may first have to wait for a configure that is
  // still storing its values.
  registry.add("disconnect_msp_server", Mode::Async, {},
               [] { return on_blocking_pool(&disconnect_msp_server); });
  registry.add("send_heartbeat_now", Mode::Async, {},
               [] { return on_blocking_pool(&send_msp_heartbeat); });
  registry.add("report_security_event", Mode::Async,
               {"eventType", "severity", "source", "description", "metadata"},
               [](Text type, Text severity, Text source, ConsoleLongText description,
                  std::optional<ConsoleDetails> metadata) {
                 // The metadata is moved into the closure, and mutable lets the body move it out
                 // again; captures are const otherwise. The body can therefore deliver its
                 // metadata only once.
                 return on_blocking_pool([=, metadata = std::move(metadata)]() mutable {
                   return report_security_event(
                       type, severity, source, description,
                       // The bounded value as the plain JSON it holds: converting the wrapper
                       // itself would serialise it as a new value instead of moving it.
                       metadata ? std::optional<ipc::Json>(static_cast<ipc::Json&&>(*metadata))
                                : std::nullopt);
                 });
               });
  // Answers with an id worked out on the spot, not the one ensure_endpoint_id keeps, and runs the
  // reg tool on each call.
  registry.add("get_endpoint_id", Mode::Async, {},
               [] { return on_blocking_pool(&machine_fingerprint); });
  register_console_commands(registry);
}

}  // namespace hx::management
