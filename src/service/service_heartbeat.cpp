#include "service/service_heartbeat.h"

#include <exception>
#include <future>
#include <memory>

#include "ipc/runtime.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/json_instances.h"
#include "platform/time_text.h"

namespace hx::service {
namespace {

constexpr auto kHeartbeatStopCheck = std::chrono::milliseconds(100);

}  // namespace

std::string service_heartbeat_body(const std::string& endpoint_id) {
  nlohmann::ordered_json body;
  body["endpoint_id"] = endpoint_id;
  body["status"] = "healthy";
  body["timestamp"] = platform::to_rfc3339_offset(platform::clock().now());
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The request runs on the blocking pool while this thread watches the stop flag: a Stop leaves it
// to end on its own (within the time-out) and its outcome unread.
std::expected<void, std::string> send_service_heartbeat(const std::string& server_url,
                                                        const std::string& host_name,
                                                        const std::atomic<bool>& stop) {
  platform::HttpRequest request{"POST",
                                server_url + std::string(kHeartbeatPath),
                                {{"Content-Type", "application/json"}},
                                service_heartbeat_body(host_name)};
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  try {
    ipc::Runtime::shared().spawn_blocking([request = std::move(request), done] {
      // The request carries no header of the program's own: no User-Agent.
      const platform::HttpClient client(
          platform::HttpClientOptions{.timeout = kHeartbeatTimeout, .names_itself = false});
      // Whatever the server answers, or whatever fails, changes nothing for the service.
      [[maybe_unused]] auto ignored = client.send(request);
      done->set_value();
    });
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  while (!stop && finished.wait_for(kHeartbeatStopCheck) != std::future_status::ready) {
  }
  return {};
}

}  // namespace hx::service
