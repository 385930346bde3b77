#pragma once
// The records of the VPN: catalogue servers, the tunnel's state and counters, and the public
// address.

#include <cstdint>
#include <optional>
#include <string>

#include "ipc/schema.h"

namespace hx::vpn {

// A WireGuard server: one of the catalogue's, one read from a configuration file, or the tunnel
// the program found running ("local-wg").
struct VpnServer {
  std::string id;
  std::string name;
  std::string country;
  std::string country_code;  // two capital letters
  std::string city;
  std::string endpoint;               // host:port
  std::string public_key;             // 44 characters of Base64
  std::uint8_t load = 0;              // percent
  std::optional<std::uint32_t> ping;  // milliseconds, as listed
  std::string protocol = "WireGuard";
  bool free = true;
};
HX_RECORD(VpnServer, id, name, country, country_code, city, endpoint, public_key, load, ping,
          protocol, free);

HX_ENUM(TunnelStatus, (Disconnected, "disconnected"), (Connecting, "connecting"),
        (Connected, "connected"), (Disconnecting, "disconnecting"), (Error, "error"));

struct VpnStatus {
  TunnelStatus status = TunnelStatus::Disconnected;
  std::optional<VpnServer> server;          // of the running tunnel or of the last attempt
  std::optional<std::string> connected_at;  // RFC 3339, "+00:00"
  std::uint64_t bytes_sent = 0;             // nothing counts tunnel traffic
  std::uint64_t bytes_received = 0;         // nothing counts tunnel traffic
  std::optional<std::string> current_ip;    // public address after the tunnel came up
  std::optional<std::string> original_ip;   // public address before it came up
};
HX_RECORD(VpnStatus, status, server, connected_at, bytes_sent, bytes_received, current_ip,
          original_ip);

struct VpnStats {
  double total_data_sent_mb = 0;
  double total_data_received_mb = 0;
  std::uint64_t uptime_seconds = 0;
  std::uint32_t connection_count = 0;  // connections that reached "connected" in this process
};
HX_RECORD(VpnStats, total_data_sent_mb, total_data_received_mb, uptime_seconds, connection_count);

struct VpnRequirements {
  bool wireguard_installed = false;
  bool admin_privileges = false;
  // WireGuard for Windows is this platform's emulated stand-in: its tunnels route no traffic.
  bool wireguard_emulated = false;
};
HX_RECORD(VpnRequirements, wireguard_installed, admin_privileges, wireguard_emulated);

// The machine's public address as an IP-echo service reports it; its texts are the service's
// own, to be shown as text only.
struct IpInfo {
  std::string ip;  // never empty
  std::optional<std::string> city;
  std::optional<std::string> country;  // a name or a code, as the service writes it
  std::optional<std::string> isp;
  bool is_vpn = false;  // the lookup does not judge this
};
HX_RECORD(IpInfo, ip, city, country, isp, is_vpn);

}  // namespace hx::vpn
