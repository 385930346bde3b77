// The service's real surroundings: the database of the account that runs it, the emulated
// Windows host beside that database, the system's clock and host name, the connection listing
// and the libcurl heartbeat.

#include <thread>

#include "core/storage/database.h"
#include "platform/emulated_windows/host.h"
#include "platform/system_info.h"
#include "service/monitoring_loop.h"
#include "service/observed_connections.h"
#include "service/service_heartbeat.h"
#include "service/service_process.h"

namespace hx::service {
namespace {

constexpr auto kStopCheck = std::chrono::milliseconds(100);

void wait_unless_stopped(std::chrono::seconds pause, const std::atomic<bool>& stop) {
  const auto until = std::chrono::steady_clock::now() + pause;
  while (!stop && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(kStopCheck);
}

std::expected<void, std::string> open_service_database() {
  auto opened = core::open_database();
  platform::emulated_windows::install_emulated_windows_host(core::database_path().parent_path());
  return opened;
}

}  // namespace

MonitoringSeams real_monitoring_seams() {
  MonitoringSeams seams;
  seams.now = [] { return std::chrono::steady_clock::now(); };
  seams.wait = &wait_unless_stopped;
  seams.connections = &list_observed_connections;
  seams.host_name = [] { return platform::system_info_reader().host_name().value_or("unknown"); };
  seams.send_heartbeat = &send_service_heartbeat;
  return seams;
}

ServiceSeams real_service_seams() {
  ServiceSeams seams;
  seams.open_database = &open_service_database;
  seams.monitoring = real_monitoring_seams();
  return seams;
}

}  // namespace hx::service
