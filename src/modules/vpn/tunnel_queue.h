#pragma once
// Connects and disconnects change one tunnel, so they run one at a time, in the order they were
// asked for, on the runtime's blocking pool.

#include <functional>

namespace hx::vpn {

// An operation calls `done` once when it has ended, from whatever thread ends it; one that
// drops `done` without calling it has ended too.
using TunnelOperation = std::function<void(std::function<void()> done)>;

// Queues `operation` behind those queued before it; returns at once.
void queue_tunnel_operation(TunnelOperation operation);

}  // namespace hx::vpn
