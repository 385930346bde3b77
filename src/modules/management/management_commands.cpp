#include "modules/management/management_commands.h"

#include <cstdint>
#include <optional>
#include <string>

#include "ipc/registry.h"
#include "modules/management/endpoint_identity.h"
#include "modules/management/msp_enrolment.h"
#include "modules/management/msp_heartbeat.h"
#include "modules/management/msp_protocol.h"

namespace hx::management {

void register_management_commands(ipc::Registry& registry) {
  using ipc::Mode;
  using ipc::on_blocking_pool;
  using Text = std::string;
  // The commands that ask the server or run a tool wait on the blocking pool.
  registry.add("configure_msp_server", Mode::Async, {"serverUrl", "apiKey", "heartbeatInterval"},
               [](Text url, Text key, std::optional<std::uint64_t> interval) {
                 return on_blocking_pool([=] { return configure_msp_server(url, key, interval); });
               });
  registry.add("get_msp_status", Mode::Async, {}, &msp_status);
  registry.add("disconnect_msp_server", Mode::Async, {}, &disconnect_msp_server);
  registry.add("send_heartbeat_now", Mode::Async, {},
               [] { return on_blocking_pool(&send_msp_heartbeat); });
  registry.add("report_security_event", Mode::Async,
               {"eventType", "severity", "source", "description", "metadata"},
               [](Text type, Text severity, Text source, Text description,
                  std::optional<ipc::Json> metadata) {
                 return on_blocking_pool([=, metadata = std::move(metadata)]() mutable {
                   return report_security_event(type, severity, source, description,
                                                std::move(metadata));
                 });
               });
  registry.add("get_endpoint_id", Mode::Async, {},
               [] { return on_blocking_pool(&machine_fingerprint); });
}

}  // namespace hx::management
