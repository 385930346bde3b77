/*
 * Measures a catalogue server by running `ping` and picking the average out of its printed
 * summary. When the tool ran but gave no usable average, the catalogue's own figure is answered
 * instead.
 */
#include "modules/vpn/server_ping.h"

#include "core/text/tool_text.h"
#include "core/text/unicode_text.h"
#include "modules/vpn/vpn_catalogue.h"
#include "platform/ascii_text.h"
#include "platform/tool_runner.h"

namespace hx::vpn {
namespace {

constexpr std::uint32_t kNoListedPing = 999;

}  // namespace

std::optional<std::uint32_t> ping_average(std::string_view ping_output) {
  const std::string text = core::lossy_utf8(ping_output);
  for (std::string_view line : platform::text_lines(
           text, {.carriage_return = platform::CarriageReturn::DroppedBeforeLineFeed})) {
    if (line.find("Average") == std::string_view::npos) continue;
    const std::size_t equals = line.rfind('=');
    // From "Minimum = 10ms, Maximum = 14ms, Average = 12ms" the last "=" leaves "12ms", and so 12.
    std::string_view value =
        core::trim_unicode_space(equals == std::string_view::npos ? line : line.substr(equals + 1));
    while (value.ends_with("ms")) value.remove_suffix(2);
    return core::plain_decimal<std::uint32_t>(value);
  }
  return std::nullopt;
}

std::expected<std::uint32_t, std::string> ping_vpn_server(const std::string& server_id) {
  auto server = find_builtin_server(server_id);
  if (!server) return std::unexpected("Server not found: " + server_id);
  // Drops the port, which `ping` does not take; an endpoint without a colon is used whole.
  const std::string host = server->endpoint.substr(0, server->endpoint.find(':'));
  auto ran = platform::tool_runner().run({"ping", {"-n", "3", "-w", "1000", host}});
  // Only a tool that cannot start is an error; its other failures fall through to the listed ping.
  if (!ran && ran.error().kind == platform::ToolFailure::CannotStart)
    return std::unexpected(ran.error().message);
  if (ran) {
    if (auto average = ping_average(ran->stdout_text)) return *average;
  }
  return server->ping.value_or(kNoListedPing);
}

}  // namespace hx::vpn
