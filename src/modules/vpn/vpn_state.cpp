/*
 * Holds the tunnel's status and operation counts in one guarded store and the connection counters
 * in another. The record functions each change a few fields in one locked step, so a copied status
 * is never half changed. A takeover has two steps: takeover_window() notes the counts, and
 * take_over() compares them again before it writes, which leaves the time between them free for
 * slow work without the lock.
 */
#include "modules/vpn/vpn_state.h"

#include "core/state/guarded.h"
#include "platform/clock.h"
#include "platform/time_text.h"

namespace hx::vpn {
namespace {

struct TunnelStore {
  VpnStatus status;
  std::uint32_t operations_pending = 0;  // queued or running
  // Not lowered even by reset_vpn_state(). If it was 4 when a window opened and a connect was
  // queued and ended since, operations_pending is back at 0 but this reads 5, and the takeover is
  // dropped.
  std::uint64_t operations_queued = 0;   // ever, so an overtaken takeover can tell
};

core::Guarded<TunnelStore>& tunnel() {
  static auto* store = new core::Guarded<TunnelStore>;
  return *store;
}

core::Guarded<VpnStats>& counters() {
  static auto* store = new core::Guarded<VpnStats>;
  return *store;
}

template <class Change>
void change_tunnel(Change change) {
  tunnel().with(change);
}

std::string now_text() {
  return platform::to_rfc3339_offset(platform::clock().now());
}

}  // namespace

VpnStatus current_vpn_status() {
  return tunnel().read([](const TunnelStore& s) { return s.status; });
}

VpnStats current_vpn_stats() {
  return counters().read([](const VpnStats& stats) { return stats; });
}

void record_connecting(const VpnServer& server) {
  change_tunnel([&](TunnelStore& s) {
    s.status.status = TunnelStatus::Connecting;
    s.status.server = server;
  });
}

void record_error() {
  change_tunnel([](TunnelStore& s) { s.status.status = TunnelStatus::Error; });
}

void record_connected(std::optional<std::string> original_ip,
                      std::optional<std::string> current_ip) {
  // Read before the lock is taken, so the clock and the text formatting do not lengthen the locked
  // step.
  const std::string connected_at = now_text();
  change_tunnel([&](TunnelStore& s) {
    s.status.status = TunnelStatus::Connected;
    s.status.connected_at = connected_at;
    s.status.original_ip = std::move(original_ip);
    s.status.current_ip = std::move(current_ip);
  });
  // Runs after the tunnel's change has finished, so that the two locks are not held together; a
  // reader may briefly see "connected" with the old count.
  counters().with([](VpnStats& stats) { ++stats.connection_count; });
}

void record_disconnecting() {
  change_tunnel([](TunnelStore& s) { s.status.status = TunnelStatus::Disconnecting; });
}

void record_disconnected() {
  change_tunnel([](TunnelStore& s) {
    s.status.status = TunnelStatus::Disconnected;
    s.status.server.reset();
    s.status.connected_at.reset();
    s.status.current_ip.reset();
  });
}

void tunnel_operation_queued() {
  change_tunnel([](TunnelStore& s) {
    ++s.operations_pending;
    ++s.operations_queued;
  });
}

void tunnel_operation_ended() {
  change_tunnel([](TunnelStore& s) {
    // An operation may end after a reset has cleared the count; without this test the unsigned
    // value would wrap from 0 to 4294967295 and keep the takeover window shut.
    if (s.operations_pending > 0) --s.operations_pending;
  });
}

TakeoverWindow takeover_window() {
  return tunnel().read([](const TunnelStore& s) {
    return TakeoverWindow{s.operations_pending == 0 && s.status.status != TunnelStatus::Connected,
                          s.operations_queued};
  });
}

void take_over(const VpnServer& tunnel_server, std::optional<std::string> current_ip,
               TakeoverWindow window) {
  const std::string connected_at = now_text();
  change_tunnel([&](TunnelStore& s) {
    // Tested under the same lock as the change. The status matters besides the count because two
    // status calls can hold equal windows: the first to arrive connects, and the second must not
    // replace its time and address.
    if (!window.open || s.operations_queued != window.operations_seen ||
        s.status.status == TunnelStatus::Connected)
      return;
    s.status.status = TunnelStatus::Connected;
    s.status.connected_at = connected_at;
    s.status.current_ip = std::move(current_ip);
    s.status.server = tunnel_server;
  });
}

// Tests only: declared in tests/support/process_resets.h.
void reset_vpn_state() {
  change_tunnel([](TunnelStore& s) {
    s.status = VpnStatus{};
    s.operations_pending = 0;
  });
  counters().reset();
}

}  // namespace hx::vpn
