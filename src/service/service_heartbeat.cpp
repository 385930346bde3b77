// Everything that knows libcurl in the service is in this file.

#include "service/service_heartbeat.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/clock.h"
#include "platform/time_text.h"

namespace hx::service {
namespace {

struct EasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
  return size * count;
}

// Called by libcurl at least once a second: a non-zero answer abandons the transfer.
int abandon_on_stop(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

bool global_init() {
  static std::once_flag initialised;
  static CURLcode global = CURLE_OK;
  std::call_once(initialised, [] { global = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return global == CURLE_OK;
}

}  // namespace

std::string service_heartbeat_body(const std::string& endpoint_id) {
  nlohmann::ordered_json body;
  body["endpoint_id"] = endpoint_id;
  body["status"] = "healthy";
  body["timestamp"] = platform::to_rfc3339_offset(platform::clock().now());
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<void, std::string> send_service_heartbeat(const std::string& server_url,
                                                        const std::string& host_name,
                                                        const std::atomic<bool>& stop) {
  std::unique_ptr<CURL, EasyCleanup> handle(global_init() ? curl_easy_init() : nullptr);
  if (!handle) return std::unexpected("Failed to create HTTP client");
  std::unique_ptr<curl_slist, ListCleanup> headers(
      curl_slist_append(nullptr, "Content-Type: application/json"));
  if (!headers) return std::unexpected("Failed to create HTTP client");
  const std::string url = server_url + std::string(kHeartbeatPath);
  const std::string body = service_heartbeat_body(host_name);
  CURL* curl = handle.get();
  const long timeout_ms = std::chrono::milliseconds(kHeartbeatTimeout).count();
  bool ok = true;
  auto set = [&](CURLoption option, auto value) {
    ok = ok && curl_easy_setopt(curl, option, value) == CURLE_OK;
  };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  set(CURLOPT_TIMEOUT_MS, timeout_ms);
  set(CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  set(CURLOPT_HTTPHEADER, headers.get());
  set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  set(CURLOPT_POSTFIELDS, body.c_str());
  set(CURLOPT_WRITEFUNCTION, &discard);
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &abandon_on_stop);
  set(CURLOPT_XFERINFODATA, const_cast<void*>(static_cast<const void*>(&stop)));
  if (!ok) return std::unexpected("Failed to create HTTP client");
  // The outcome, a transport failure included, is of no interest to the service.
  curl_easy_perform(curl);
  return {};
}

}  // namespace hx::service
