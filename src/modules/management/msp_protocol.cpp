/*
 * Carries out the health check, the heartbeat and the event report, and turns their failures into
 * texts for the caller. Each takes one copy of the configuration, stops if that is not configured,
 * sends through a common URL check and then judges the status. The heartbeat goes further: its
 * body is gathered from the machine, the settings and the threat statistics, and its reply is
 * decoded before the time is stored and the commands are handled.
 */
#include "modules/management/msp_protocol.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "core/storage/settings_store.h"
#include "core/storage/threat_statistics.h"
#include "core/text/line_text.h"
#include "core/text/unicode_text.h"
#include "ipc/decode.h"
#include "ipc/encode.h"
#include "modules/management/endpoint_identity.h"
#include "modules/management/msp_config.h"
#include "modules/management/msp_credential.h"
#include "modules/management/msp_diagnostics.h"
#include "modules/management/msp_http.h"
#include "modules/management/msp_url.h"
#include "platform/http_client.h"
#include "platform/system_info.h"
#include "platform/time_text.h"

namespace hx::management {
namespace {

// The failure text of the health check and the heartbeat; the event report treats the same state
// as success.
constexpr std::string_view kNotConfigured = "MSP not configured";
constexpr std::string_view kHealthPath = "/health";
constexpr std::string_view kHeartbeatPath = "/api/endpoints/heartbeat";
constexpr std::string_view kEventsPath = "/api/endpoints/events";

// The status as the management client's texts name it, by RFC 9110's phrases.
std::string status_text(int status) {
  return platform::status_text(status, platform::ReasonPhrases::Rfc9110);
}

// The request, or the URL rule's text when the key may not travel there: nothing is sent then.
std::expected<HttpReply, HttpFailure> send_checked(HttpRequest request) {
  if (auto allowed = check_server_url(request.url); !allowed)
    return std::unexpected(HttpFailure{HttpFailureKind::Refused, allowed.error()});
  return msp_http_client().send(request);
}

// The path constants bring the slash that joins them to server_url; nothing is added or removed
// here.
HttpRequest post(const MspConfig& config, std::string_view path, const ipc::Json& body) {
  return {HttpMethod::Post, config.server_url + std::string(path), ipc::to_compact(body),
          Deadline::Exchange};
}

// "Server error (401 Unauthorized): " and the start of what the server said.
std::string server_error(const HttpReply& reply) {
  // The body can be any bytes, so it is made UTF-8 before it is cut; the limit thus counts bytes
  // of the converted text, not of what was received.
  const std::string text = core::lossy_utf8(reply.body);
  return fmt::format("Server error ({}): {}", status_text(reply.status),
                     core::utf8_prefix(text, kMaxShownBodyBytes));
}

// Nothing when the statistics cannot be read.
std::optional<std::int32_t> unresolved_threats() {
  auto counts = core::get_threat_statistics();
  if (!counts) return std::nullopt;
  return counts->unresolved_threats;
}

// Null both when the read fails and when nothing is stored, so the member is present in the
// heartbeat either way.
ipc::Json last_scan() {
  auto stored = core::get_setting("last_scan");
  if (!stored || !*stored) return nullptr;
  return **stored;
}

}  // namespace

std::string failed(std::string_view prefix, std::string_view cause) {
  return fmt::format("{}{}", prefix, cause);
}

std::int32_t security_score(std::int32_t unresolved_threats) {
  // Worked out in 64 bits, since five times a large 32-bit count would overflow. Three threats
  // cost 15 and give 85; ten cost 50 and give 50, and so does any higher count.
  const std::int64_t penalty = std::min<std::int64_t>(5 * std::int64_t{unresolved_threats}, 50);
  return static_cast<std::int32_t>(std::max<std::int64_t>(0, 100 - penalty));
}

// Readings that are missing do not hold the heartbeat back: an unknown system name or version is
// sent as "unknown", and statistics that cannot be read count as score 100 with 0 threats.
HeartbeatRequest gather_heartbeat_request(const MspConfig& config) {
  HeartbeatRequest request;
  request.endpoint_id = ensure_endpoint_id();
  request.hostname = host_name_or_unknown();
  const platform::OsSample os = platform::system_info_reader().os();
  request.os_name = os.name.value_or("unknown");
  request.os_version = os.version.value_or("unknown");
  // Two reads, as the score and the count are worked out one after the other.
  request.security_score = unresolved_threats().transform(security_score).value_or(100);
  request.threats_detected = unresolved_threats().value_or(0);
  // The key travels in the JSON body, not in a header.
  request.api_key = config.api_key;
  request.agent_version = kAgentVersion;
  request.metadata = ipc::Json::object();
  request.metadata["uptime_secs"] = 0;
  request.metadata["last_scan"] = last_scan();
  return request;
}

// Text that is not valid JSON and JSON that does not fit the record get the same prefix; only the
// cause after it tells them apart.
std::expected<HeartbeatResponse, std::string> read_heartbeat_response(std::string_view body) {
  auto document = ipc::parse_strict(body);
  if (!document) return std::unexpected(failed("error decoding response body: ", document.error()));
  auto response = ipc::decode<HeartbeatResponse>(*document);
  if (!response) return std::unexpected(failed("error decoding response body: ", response.error()));
  return response;
}

// The type of an unknown command is text from the server, so its control characters are escaped
// before it reaches the terminal.
void handle_server_commands(const std::vector<ServerCommand>& commands) {
  for (const ServerCommand& command : commands) {
    if (command.command_type == "update_config")
      print_line(Channel::Out, "MSP requested config update");
    else if (command.command_type == "collect_logs")
      print_line(Channel::Out, "MSP requested log collection");
    else if (command.command_type != "start_scan")
      print_line(Channel::Out,
                 "Unknown MSP command: " + core::escape_control_characters(command.command_type));
  }
}

std::expected<void, std::string> check_msp_health() {
  // The plain current configuration is enough here, as this request carries no key.
  const MspConfig config = current_msp_config();
  if (!is_configured(config)) return std::unexpected(std::string(kNotConfigured));
  auto reply = send_checked(
      {HttpMethod::Get, config.server_url + std::string(kHealthPath), {}, Deadline::Health});
  if (!reply) return std::unexpected(failed("Connection failed: ", reply.error().description));
  // The status alone decides; a body that could not be read whole does not fail the check.
  if (!platform::is_success_status(reply->status))
    return std::unexpected(failed("Server returned status: ", status_text(reply->status)));
  return {};
}

std::expected<HeartbeatResponse, std::string> send_msp_heartbeat() {
  // One copy serves the whole call, so the URL and the key sent to it belong together even if the
  // configuration changes meanwhile.
  const MspConfig config = msp_request_config();
  if (!is_configured(config)) return std::unexpected(std::string(kNotConfigured));
  const HeartbeatRequest body = gather_heartbeat_request(config);
  auto reply = send_checked(post(config, kHeartbeatPath, ipc::encode(body)));
  if (!reply) return std::unexpected(failed("Heartbeat failed: ", reply.error().description));
  // Judged before body_failure, so an error reply whose body broke off is still reported with its
  // status and what arrived of the text.
  if (!platform::is_success_status(reply->status)) return std::unexpected(server_error(*reply));
  if (reply->body_failure)
    return std::unexpected(
        failed("Invalid response: error reading response body: ", *reply->body_failure));
  auto response = read_heartbeat_response(reply->body);
  // Only a reply that decodes counts as accepted. The time stored next is what msp_status judges
  // the connection by, so an unreadable reply must not renew it. A failure to store it is ignored:
  // the heartbeat itself has succeeded.
  if (!response) return std::unexpected(failed("Invalid response: ", response.error()));
  (void)core::set_setting(kLastHeartbeatSetting,
                          platform::to_rfc3339_offset(platform::clock().now()));
  handle_server_commands(response->commands);
  return response;
}

std::expected<void, std::string> report_msp_events(const std::vector<ReportedEvent>& events) {
  if (events.empty()) return {};
  const MspConfig config = msp_request_config();
  // Not an error, so callers can report events without first asking whether a server is
  // configured.
  if (!is_configured(config)) return {};
  const EventReport report{ensure_endpoint_id(), config.api_key, events};
  auto reply = send_checked(post(config, kEventsPath, ipc::encode(report)));
  if (!reply)
    return std::unexpected(failed("Failed to report events: ", reply.error().description));
  // The body of a successful reply is not looked at.
  if (!platform::is_success_status(reply->status)) return std::unexpected(server_error(*reply));
  return {};
}

}  // namespace hx::management
