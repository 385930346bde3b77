#include "modules/management/management_commands.h"

#include <cstdint>
#include <optional>
#include <string>

#include "ipc/registry.h"
#include "modules/management/msp_enrolment.h"
#include "modules/management/msp_heartbeat.h"
#include "modules/management/msp_protocol.h"

namespace hx::management {

void register_management_commands(ipc::Registry& registry) {
  using ipc::Mode;
  using Text = std::string;
  registry.add("configure_msp_server", Mode::Async, {"serverUrl", "apiKey", "heartbeatInterval"},
               [](Text url, Text key, std::optional<std::uint64_t> interval) {
                 return configure_msp_server(url, key, interval);
               });
  registry.add("get_msp_status", Mode::Async, {}, &msp_status);
  registry.add("disconnect_msp_server", Mode::Async, {}, &disconnect_msp_server);
  registry.add("send_heartbeat_now", Mode::Async, {}, &send_msp_heartbeat);
  registry.add("report_security_event", Mode::Async,
               {"eventType", "severity", "source", "description", "metadata"},
               [](Text type, Text severity, Text source, Text description,
                  std::optional<ipc::Json> metadata) {
                 return report_security_event(type, severity, source, description,
                                              std::move(metadata));
               });
  registry.add("get_endpoint_id", Mode::Async, {}, &get_endpoint_id);
}

}  // namespace hx::management
