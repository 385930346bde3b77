#pragma once
// The two process-wide stores of the VPN: the tunnel's state and the connection counters. Each
// has one lock, taken only to copy or change fields, never across a tool run, a lookup or a
// wait, and never together with the other.
//
// The tunnel state also counts the connects and disconnects that are queued or running, so that
// a status call takes a tunnel over only while none is, and a takeover that a connect or
// disconnect overtook while it looked up the address is dropped.

#include <cstdint>
#include <optional>
#include <string>

#include "modules/vpn/vpn_records.h"

namespace hx::vpn {

VpnStatus current_vpn_status();
VpnStats current_vpn_stats();

// "connecting" with the server tried; every other field as it was.
void record_connecting(const VpnServer& server);
// "error"; every other field as it was.
void record_error();
// "connected" now, with both addresses; the server and the byte counters as they were. Counts the
// connection.
void record_connected(std::optional<std::string> original_ip,
                      std::optional<std::string> current_ip);
void record_disconnecting();
// "disconnected", no server, time or current address; the original address kept.
void record_disconnected();

// A connect or disconnect has been queued; returns at once.
void tunnel_operation_queued();
// A queued connect or disconnect has ended.
void tunnel_operation_ended();

// The moment a status call may begin to take a tunnel over: while no connect or disconnect is
// queued or running and the state is not "connected".
struct TakeoverWindow {
  bool open = false;
  std::uint64_t operations_seen = 0;
};
TakeoverWindow takeover_window();
// Records the running tunnel as connected, unless a connect or disconnect was queued since the
// window opened or the state became "connected" meanwhile.
void take_over(const VpnServer& tunnel, std::optional<std::string> current_ip,
               TakeoverWindow window);

}  // namespace hx::vpn
