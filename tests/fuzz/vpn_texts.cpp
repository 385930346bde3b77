// What the VPN reads from outside: `ping` output, imported WireGuard configurations, IP-echo
// service replies, the tunnel service query's output, and the configurations the emulated
// WireGuard checks. The first byte picks the reader, the rest is the text.

#include "fuzz_input.h"
#include "modules/vpn/config_import.h"
#include "modules/vpn/public_ip.h"
#include "modules/vpn/server_ping.h"
#include "modules/vpn/tunnel_control.h"
#include "platform/base64.h"
#include "platform/emulated_windows/wireguard_area.h"
#include "platform/wireguard_values.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using hx::fuzz::require;
  if (size == 0) return 0;
  const auto text = hx::fuzz::as_text(data + 1, size - 1);
  switch (data[0] % 6) {
    case 0:
      if (hx::vpn::ping_average(text))
        require(text.find("Average") != std::string_view::npos, "an average comes from its line");
      break;
    case 1:
      if (auto peer = hx::vpn::read_peer_values(text)) {
        require(hx::platform::check_wireguard_endpoint(peer->endpoint).has_value(),
                "the endpoint is valid");
        require(hx::platform::check_wireguard_key(peer->public_key).has_value(),
                "the key is valid");
        require(peer->endpoint.find('\n') == std::string::npos, "a value is one line");
      }
      break;
    case 2:
      if (auto info = hx::vpn::ip_info_from_reply(text))
        require(!info->ip.empty() && !info->is_vpn, "an address is never empty");
      break;
    case 3:
      if (auto name = hx::vpn::running_tunnel_name(text))
        require(name->size() < text.size(), "the name lies inside a service line");
      break;
    case 4:
      (void)hx::platform::emulated_windows::check_tunnel_config(text);
      break;
    default:
      if (auto bytes = hx::platform::base64_decode(text))
        require(hx::platform::base64_encode(*bytes) == text, "decoded Base64 writes back equal");
      (void)hx::platform::check_wireguard_endpoint(text);
      break;
  }
  return 0;
}
