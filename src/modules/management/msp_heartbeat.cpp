#include "modules/management/msp_heartbeat.h"

#include <string>
#include <string_view>

#include "core/storage/settings_store.h"
#include "core/text/line_text.h"
#include "ipc/periodic_task.h"
#include "modules/management/endpoint_identity.h"
#include "modules/management/msp_config.h"
#include "modules/management/msp_diagnostics.h"
#include "modules/management/msp_protocol.h"
#include "platform/time_text.h"

namespace hx::management {
namespace {

constexpr auto kConnectedFor = std::chrono::seconds(120);
constexpr auto kShortestWait = std::chrono::seconds(1);
constexpr auto kLongestWait = std::chrono::seconds(10LL * 365 * 24 * 3600);

void report_failure(std::string_view what) {
  print_line(Channel::Err, "Heartbeat failed: " + core::escape_control_characters(what));
}

// One heartbeat while sending is enabled; a disabled configuration ends the task.
bool beat() {
  if (!current_msp_config().enabled) return false;
  if (auto sent = send_msp_heartbeat(); !sent) report_failure(sent.error());
  return true;
}

// The first heartbeat goes out at once, the next one the configured interval after it.
ipc::PeriodicTask& heartbeat_task() {
  static auto* task = new ipc::PeriodicTask(
      {.run = beat,
       .interval = [] { return heartbeat_wait(current_msp_config().heartbeat_interval_secs); },
       .report = report_failure});
  return *task;
}

std::optional<platform::SystemTime> stored_last_heartbeat() {
  auto stored = core::get_setting(kLastHeartbeatSetting);
  if (!stored || !*stored) return std::nullopt;
  auto parsed = platform::parse_rfc3339(**stored);
  if (!parsed) return std::nullopt;
  return *parsed;
}

}  // namespace

void start_msp_heartbeat_loop() {
  heartbeat_task().start();
}

void stop_msp_heartbeat_loop() {
  heartbeat_task().stop();
}

bool msp_heartbeat_started() {
  return heartbeat_task().started();
}

std::size_t msp_heartbeat_tasks_alive() {
  return heartbeat_task().alive() ? 1 : 0;
}

std::chrono::seconds heartbeat_wait(std::uint64_t interval_secs) {
  if (interval_secs >= static_cast<std::uint64_t>(kLongestWait.count())) return kLongestWait;
  return std::max(std::chrono::seconds(static_cast<std::int64_t>(interval_secs)), kShortestWait);
}

bool is_connected(std::optional<platform::SystemTime> last, platform::SystemTime now) {
  // Whole seconds dropping the fraction, so "less than 120 seconds" ends exactly at 120 s; put as
  // a comparison, which no distance between the two times can overflow.
  return last && *last > now - kConnectedFor;
}

MspStatus msp_status() {
  const MspConfig config = current_msp_config();
  MspStatus status;
  status.endpoint_id = ensure_endpoint_id();
  status.last_heartbeat = stored_last_heartbeat();
  status.connected = is_connected(status.last_heartbeat, platform::clock().now());
  status.configured = is_configured(config);
  if (config.enabled) status.server_url = config.server_url;
  return status;
}

}  // namespace hx::management
